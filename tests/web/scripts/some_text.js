// arguments: selector, text. Whether some element matching the selector reads exactly the text.
return [...document.querySelectorAll(arguments[0])].some((e) => e.textContent === arguments[1]);
