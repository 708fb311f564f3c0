// arguments: selector. Focuses the first element matching it.
document.querySelector(arguments[0]).focus();
return true;
