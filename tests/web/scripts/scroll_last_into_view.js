// arguments: selector. Scrolls the last element matching it into view, when one does.
const all = document.querySelectorAll(arguments[0]);
all[all.length - 1]?.scrollIntoView();
return true;
