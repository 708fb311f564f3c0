// arguments: selector. The text of the first element matching it, or null.
return document.querySelector(arguments[0])?.textContent ?? null;
