// arguments: selector, text. Whether the first element matching the selector reads exactly the text.
return document.querySelector(arguments[0])?.textContent === arguments[1];
