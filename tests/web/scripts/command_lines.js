// Asynchronous; arguments: program, its arguments, folder. Spawns the helper program in the folder:
// its lines ('out:' or 'err:' and the line) and exit code, or {error}.
const [program, args, cwd, done] = arguments;
const lines = [];
const command = window.kestrafin.shell.Command.create(program, args, { cwd });
command.stdout.on((line) => lines.push('out:' + line));
command.stderr.on((line) => lines.push('err:' + line));
command.on('close', (end) => done({ lines, code: end.code }));
command.spawn().catch((error) => done({ error: String(error) }));
