// arguments: selector. The text of every element matching it, in document order.
return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);
