// arguments: selector, value. Whether the first field matching the selector holds exactly the value.
return document.querySelector(arguments[0])?.value === arguments[1];
