// arguments: selector, data key. The first matching element's data-* value of the key (in camel
// case, as `dataset` names it), or null.
return document.querySelector(arguments[0])?.dataset[arguments[1]] ?? null;
