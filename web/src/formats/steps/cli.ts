// Command line: `check` prints a file's model as JSON, `rewrite` prints the file as the interface
// would save it. Started from web/ by `npm run steps -- check|rewrite <project folder> <file>`.

import { readFile } from 'node:fs/promises';
import { isAbsolute, relative, resolve } from 'node:path';
import { readProjectFile, writeProjectFile } from './files';
import { nodeFileSystem } from './nodeFileSystem';
import { ProjectIndex, projectFilesOn } from './projectIndex';

const USAGE = 'usage: steps check|rewrite <project folder> <file>';

export async function runSteps(args: string[]): Promise<{ code: number; output: string }> {
  const [command, projectArg, fileArg] = args;
  if ((command !== 'check' && command !== 'rewrite') || !projectArg || !fileArg) return { code: 2, output: USAGE };
  const project = resolve(projectArg);
  const absolute = isAbsolute(fileArg) ? fileArg : resolve(project, fileArg);
  const path = relative(project, absolute).split('\\').join('/');
  if (path.startsWith('..')) return { code: 2, output: `${fileArg} is not inside ${projectArg}` };
  const index = await ProjectIndex.build(projectFilesOn(project, nodeFileSystem));
  const model = readProjectFile(path, await readFile(absolute, 'utf8'), index);
  if (command === 'rewrite') return { code: 0, output: writeProjectFile(path, model) };
  return { code: 0, output: `${JSON.stringify(model, null, 2)}\n` };
}
