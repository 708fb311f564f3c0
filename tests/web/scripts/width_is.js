// arguments: selector, pixels. Whether the element is that wide, in whole pixels.
return Math.round(document.querySelector(arguments[0]).getBoundingClientRect().width) === arguments[1];
