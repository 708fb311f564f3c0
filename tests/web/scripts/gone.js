// arguments: selector. Whether no element matches it.
return !document.querySelector(arguments[0]);
