// arguments: label selector, label text, checked. Ticks or clears the box of the label holding the text.
const label = [...document.querySelectorAll(arguments[0])].find((l) => l.textContent.includes(arguments[1]));
const box = label.querySelector('input');
if (box.checked !== arguments[2]) box.click();
return true;
