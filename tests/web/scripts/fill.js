// arguments: selector, value. Sets a React-controlled input, text area or select as typing or
// choosing would: through the element's own value setter, then the events React listens to.
const field = document.querySelector(arguments[0]);
const prototype = Object.getPrototypeOf(field);
Object.getOwnPropertyDescriptor(prototype, 'value').set.call(field, arguments[1]);
field.dispatchEvent(new Event(field instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
return true;
