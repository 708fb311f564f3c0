// arguments: row text. Clicks the tree row reading exactly the text and gives the tree the focus.
const row = [...document.querySelectorAll('[role=treeitem]')].find((r) => r.textContent === arguments[0]);
row.click();
document.querySelector('[role=tree]').focus();
return true;
