// arguments: selector, text. Opens the context menu of the first element matching the selector that
// reads exactly the text, as a right click near its lower left corner would.
const target = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent === arguments[1]);
const box = target.getBoundingClientRect();
target.dispatchEvent(
  new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.left + 40, clientY: box.bottom }),
);
return true;
