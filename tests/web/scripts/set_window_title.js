// Asynchronous; arguments: title. Asks the window to take the title: 'done', or the refusal.
const done = arguments[arguments.length - 1];
window.kestrafin.appWindow.setTitle(arguments[0]).then(() => done('done'), done);
