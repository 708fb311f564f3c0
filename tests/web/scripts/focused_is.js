// arguments: selector. Whether the focused element matches it.
return !!document.activeElement?.matches(arguments[0]);
