// arguments: title. Sets the page's document title.
document.title = arguments[0];
return true;
