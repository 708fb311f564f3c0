// arguments: selector, text. Whether some element matching the selector holds the text.
return [...document.querySelectorAll(arguments[0])].some((e) => e.textContent.includes(arguments[1]));
