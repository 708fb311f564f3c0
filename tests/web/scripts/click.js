// arguments: selector. Clicks the first element matching it.
document.querySelector(arguments[0]).click();
return true;
