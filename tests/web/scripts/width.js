// arguments: selector. The element's width in whole pixels.
return Math.round(document.querySelector(arguments[0]).getBoundingClientRect().width);
