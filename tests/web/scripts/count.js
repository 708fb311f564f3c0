// arguments: selector. How many elements match it.
return document.querySelectorAll(arguments[0]).length;
