// arguments: selector. Selects the whole text of the first field matching it.
document.querySelector(arguments[0]).select();
return true;
