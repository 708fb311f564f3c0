// arguments: row text, target row text. Drags the one row onto the other as the page sees a drag of the mouse.
const find = (name) => [...document.querySelectorAll('[role=treeitem]')].find((r) => r.textContent === name);
const data = new DataTransfer();
const fire = (row, type) =>
  row.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data }));
const source = find(arguments[0]);
const target = find(arguments[1]);
fire(source, 'dragstart');
fire(target, 'dragenter');
fire(target, 'dragover');
fire(target, 'drop');
fire(source, 'dragend');
return true;
