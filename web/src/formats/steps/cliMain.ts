// Entry of `npm run steps`: runs the command line and sets the exit status.

import { runSteps } from './cli';

runSteps(process.argv.slice(2).filter((arg) => arg !== '--'))
  .then(({ code, output }) => {
    (code === 0 ? process.stdout : process.stderr).write(code === 0 ? output : `${output}\n`);
    process.exitCode = code;
  })
  .catch((error: unknown) => {
    process.stderr.write(`${error instanceof Error ? error.message : String(error)}\n`);
    process.exitCode = 1;
  });
