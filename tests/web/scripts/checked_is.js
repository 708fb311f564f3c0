// arguments: label selector, label text, checked. Whether the box of the label holding the text is so.
const label = [...document.querySelectorAll(arguments[0])].find((l) => l.textContent.includes(arguments[1]));
return label?.querySelector('input')?.checked === arguments[2];
