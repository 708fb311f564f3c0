// arguments: selector, shift. Clicks the first element matching it as the mouse would, Shift held or not.
document.querySelector(arguments[0]).dispatchEvent(new MouseEvent('click', { bubbles: true, shiftKey: arguments[1] }));
return true;
