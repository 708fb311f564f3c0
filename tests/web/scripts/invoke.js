// Asynchronous; arguments: command, optional arguments. The command's reply, as the page gets it.
const done = arguments[arguments.length - 1];
const [command, ...rest] = [...arguments].slice(0, -1);
window.kestrafin.invoke(command, ...rest).then(done, (error) => done({ error: String(error) }));
