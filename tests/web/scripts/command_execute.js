// Asynchronous; arguments: program, its arguments, folder. Runs the program to its end: 'ran', or the refusal.
const [program, args, cwd, done] = arguments;
window.kestrafin.shell.Command.create(program, args, { cwd }).execute().then(() => done('ran'), done);
