// arguments: selector. Whether an element matches it.
return !!document.querySelector(arguments[0]);
