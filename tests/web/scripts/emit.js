// Asynchronous; arguments: event, optional payload. Emits the event as the back end would.
const done = arguments[arguments.length - 1];
const [event, ...payload] = [...arguments].slice(0, -1);
window.kestrafin.emit(event, ...payload).then(
  () => done(true),
  (error) => done(String(error)),
);
