// arguments: selector, texts. Whether the elements matching the selector read exactly the texts, in order.
const texts = [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);
return JSON.stringify(texts) === JSON.stringify(arguments[1]);
