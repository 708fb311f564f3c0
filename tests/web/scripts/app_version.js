// Asynchronous. The program's version as the page asks for it.
window.kestrafin.app.getVersion().then(arguments[0], (error) => arguments[0]({ error: String(error) }));
