// The rows of the file trees, sorted: '▸' and the name for a folder, '·' and the name for a file.
return [...document.querySelectorAll('[role=treeitem]')]
  .map((row) => (row.hasAttribute('aria-expanded') ? '▸' : '·') + row.querySelector('.tree-title').textContent)
  .sort();
