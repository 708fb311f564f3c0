// arguments: selector, data key, value. Whether the first element matching the selector has
// that value in its data-* attribute of the key (in camel case, as `dataset` names it).
return document.querySelector(arguments[0])?.dataset[arguments[1]] === arguments[2];
