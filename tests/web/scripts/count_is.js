// arguments: selector, count. Whether exactly that many elements match the selector.
return document.querySelectorAll(arguments[0]).length === arguments[1];
