// arguments: count. Whether the dependencies screen lists that many tools, all installed, and is done.
const rows = [...document.querySelectorAll('[data-screen=dependencies] [data-tool]')];
return (
  rows.length === arguments[0] &&
  rows.every((r) => r.dataset.status === 'Installed') &&
  document.querySelector('[data-screen=dependencies]')?.dataset.phase === 'done'
);
