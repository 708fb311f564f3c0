// arguments: selector, text. Whether the first element matching the selector holds the text.
return !!document.querySelector(arguments[0])?.textContent.includes(arguments[1]);
