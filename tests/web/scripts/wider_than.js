// arguments: selector, pixels. Whether the element is wider than that.
return Math.round(document.querySelector(arguments[0]).getBoundingClientRect().width) > arguments[1];
