// arguments: selector, text. Whether the first element matching the selector shows the text on screen.
return !!document.querySelector(arguments[0])?.innerText.includes(arguments[1]);
