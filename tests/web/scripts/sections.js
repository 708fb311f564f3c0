// The sections of the workspace's activity bar, in order.
return [...document.querySelectorAll('.activity button')].map((b) => b.dataset.section);
