// arguments: selector. Takes the focus away from the first element matching it.
document.querySelector(arguments[0]).blur();
return true;
