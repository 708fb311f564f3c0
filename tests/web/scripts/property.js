// arguments: selector, property. The property of the first element matching the selector, or null.
return document.querySelector(arguments[0])?.[arguments[1]] ?? null;
