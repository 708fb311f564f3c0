// Closes the window a moment after this script has answered.
setTimeout(() => window.kestrafin.appWindow.close(), 100);
return true;
