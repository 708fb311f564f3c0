// arguments: selector, pause in ms. Clicks the first element matching it, and once more after the pause.
document.querySelector(arguments[0]).click();
setTimeout(() => document.querySelector(arguments[0])?.click(), arguments[1]);
return true;
