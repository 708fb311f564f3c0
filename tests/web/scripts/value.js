// arguments: selector. The value of the first field matching it, or null.
return document.querySelector(arguments[0])?.value ?? null;
