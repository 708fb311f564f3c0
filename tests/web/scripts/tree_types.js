// The file type of every tree row, sorted.
return [...document.querySelectorAll('.tree-title')].map((t) => t.dataset.type).sort();
