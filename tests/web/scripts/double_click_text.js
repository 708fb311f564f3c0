// arguments: selector, text. Double-clicks the first element matching the selector that reads exactly the text.
const target = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent === arguments[1]);
target.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
return true;
