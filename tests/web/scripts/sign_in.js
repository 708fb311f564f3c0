// Asynchronous. The back end's sign-in notice, as its callback server sends it after a browser sign-in.
const done = arguments[0];
window.kestrafin
  .emit('login_complete', JSON.stringify({ id: 7, email: 'ann@example.test', name: 'Ann' }))
  .then(() => done(true), (error) => done(String(error)));
