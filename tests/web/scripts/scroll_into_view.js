// arguments: selector. Scrolls the first element matching it into view, when one does.
document.querySelector(arguments[0])?.scrollIntoView();
return true;
