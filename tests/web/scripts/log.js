// arguments: text. Writes the text to the page's console log.
console.log(arguments[0]);
return true;
