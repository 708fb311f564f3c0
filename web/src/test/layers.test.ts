// The folder rules of the lint configuration, tried on small files placed in web/src.
import { ESLint } from 'eslint';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const webFolder = fileURLToPath(new URL('../..', import.meta.url));
const eslint = new ESLint({ cwd: webFolder });

async function layerProblems(file: string, source: string): Promise<string[]> {
  const [result] = await eslint.lintText(`${source}\nexport const used = x;\n`, {
    filePath: `${webFolder}src/${file}`,
  });
  return result.messages.filter((message) => message.ruleId === 'kestrafin/layers').map((message) => message.message);
}

describe('folder rules', () => {
  it.each([
    [
      'features/workspace/Panel.tsx',
      "import { invoke as x } from '../../shell/core';",
      /never call the shell directly/,
    ],
    ['features/workspace/Panel.tsx', "import * as x from '../../shell';", /never call the shell directly/],
    ['features/workspace/Panel.tsx', "import { Login as x } from '../session/Login';", /through its index\.ts/],
    [
      'features/workspace/Panel.tsx',
      "import { App as x } from '../../App';",
      /only main\.tsx, App\.tsx and extensions\.tsx/,
    ],
    ['formats/thing.ts', "import { getRepoStatus as x } from '../backend/git';", /formats\/ may not import backend\//],
    ['ui/thing.tsx', "import { notify as x } from '../services/debugLog';", /ui\/ may not import services\//],
    ['backend/thing.ts', "import { Modal as x } from '../ui';", /backend\/ may not import ui\//],
    ['shell/thing.ts', "import { errorText as x } from '../backend/errors';", /shell\/ may not import backend\//],
  ])('%s: %s is refused', async (file, source, message) => {
    const problems = await layerProblems(file, source);
    expect(problems).toHaveLength(1);
    expect(problems[0]).toMatch(message);
  });

  it.each([
    ['features/workspace/Panel.tsx', "import { isLocalProject as x } from '../projects';"],
    ['features/workspace/Panel.tsx', "import { isLocalProject as x } from '../projects/index';"],
    ['features/workspace/Panel.tsx', "import { Workspace as x } from './Workspace';"],
    ['features/workspace/Panel.tsx', "import { getRepoStatus as x } from '../../backend/git';"],
    ['features/workspace/Panel.tsx', "import type { FileNode as x } from '../../records';"],
    ['backend/thing.ts', "import { invoke as x } from '../shell/core';"],
    ['App.tsx', "import { invoke as x } from './shell/core';"],
    ['test/fixture.ts', "import { invoke as x } from '../shell/core';"],
  ])('%s: %s is allowed', async (file, source) => {
    expect(await layerProblems(file, source)).toEqual([]);
  });
});
