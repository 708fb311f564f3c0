// Every tree row as it reads (a folder with its arrow), indented two spaces a level below the top.
return [...document.querySelectorAll('[role=treeitem]')].map(
  (row) => '  '.repeat(row.getAttribute('aria-level') - 1) + row.textContent,
);
