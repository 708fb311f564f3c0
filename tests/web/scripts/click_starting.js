// arguments: selector, text. Clicks the first element matching the selector whose text starts with the text.
[...document.querySelectorAll(arguments[0])].find((e) => e.textContent.startsWith(arguments[1])).click();
return true;
