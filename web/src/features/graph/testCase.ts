// A test case written from a path through the graph: every step from the root down to the chosen
// one becomes a call of the page function it is bound to, with the arguments stored on the node;
// a step bound to nothing becomes a comment that says so. The step stores where it was written,
// as its path below the project's "test" folder with the folders joined by " > ".
import * as files from '../../backend/files';
import type { GraphNode } from '../../backend/graph';
import { firstFreeName } from '../../formats/fileTypes';
import {
  PART_KEYS,
  buildCall,
  buildComment,
  emptyMetadata,
  writeTestCase,
  type PartType,
  type Step,
  type StepPart,
  type TestCaseType,
} from '../../formats/steps';

export const TEST_FOLDER = 'test';
const SEPARATOR = ' > ';

function argumentOf(stored: unknown): StepPart {
  const entry = typeof stored === 'object' && stored !== null ? (stored as Record<string, unknown>) : {};
  const raw = typeof stored === 'string' ? stored : entry.value;
  const value = typeof raw === 'string' ? raw : raw === undefined || raw === null ? '' : JSON.stringify(raw);
  const type = typeof entry.type === 'string' && entry.type in PART_KEYS ? (entry.type as PartType) : 'text';
  const variable = /^::(.+)::$/.exec(value);
  return variable ? { type, value: variable[1], isVariable: true } : { type, value };
}

/** The steps of a test case that walks `path` (root first); the root itself does nothing. */
export function stepsOfPath(path: readonly GraphNode[]): Step[] {
  return path
    .filter((node) => node.type !== 'initialNode')
    .map((node) => {
      const { file_path, status, label, function_arguments } = node.data;
      if (status === '1' && file_path !== '') return buildCall(file_path, function_arguments.map(argumentOf));
      return buildComment(` ${label || 'Untitled step'}: not bound to a function`);
    });
}

/** The text of the test case: a summary naming the path, then its steps. */
export function testCaseOfPath(path: readonly GraphNode[], testCaseType: TestCaseType): string {
  const labels = path.filter((node) => node.type !== 'initialNode').map((node) => node.data.label || 'Untitled step');
  const metadata = { ...emptyMetadata(), testDataType: 'NONE', summary: labels.join(' → ') };
  return writeTestCase({ metadata, manualSteps: [], steps: stepsOfPath(path) }, { testCaseType });
}

/** Why a test case name cannot be taken, or null. */
export function testCaseNameProblem(name: string): string | null {
  const trimmed = name.trim();
  if (trimmed === '') return 'Enter a name.';
  if (
    /[\\:*?"<>|\n]/.test(trimmed) ||
    trimmed.split('/').some((part) => part.trim() === '' || part === '.' || part === '..')
  )
    return 'A name holds no "\\", ":", "*", "?", quotes, "<", ">", "|", empty folders, "." or "..".';
  return null;
}

/** "checkout > buy socks.web.tc.zelt" for "test/checkout/buy socks.web.tc.zelt". */
export function storedTestCasePath(pathBelowTestFolder: string): string {
  return pathBelowTestFolder.split('/').join(SEPARATOR);
}

/** The project-relative file of a stored test case path (the older "test/…" form is kept as is). */
export function testCaseFileOf(stored: string): string {
  if (stored.startsWith(`${TEST_FOLDER}/`)) return stored;
  return `${TEST_FOLDER}/${stored.split(SEPARATOR).join('/')}`;
}

/**
 * Writes the test case of `path` as `name` (folders with "/") below the project's test folder,
 * with "_1", "_2"... when the name is taken; answers the stored form of where it went.
 */
export async function writePathTestCase(
  projectPath: string,
  path: readonly GraphNode[],
  name: string,
  testCaseType: TestCaseType,
): Promise<string> {
  const problem = testCaseNameProblem(name);
  if (problem) throw new Error(problem);
  const suffix = `.${testCaseType}.tc.zelt`;
  const wanted = name.trim().endsWith(suffix) ? name.trim() : `${name.trim()}${suffix}`;
  const cut = wanted.lastIndexOf('/');
  const folder = `${projectPath.replace(/\/+$/, '')}/${TEST_FOLDER}${cut < 0 ? '' : `/${wanted.slice(0, cut)}`}`;
  await files.createFolder(folder);
  const file = await firstFreeName(folder, wanted.slice(cut + 1), files.exists);
  await files.writeText(file, testCaseOfPath(path, testCaseType));
  return storedTestCasePath(file.slice(projectPath.replace(/\/+$/, '').length + TEST_FOLDER.length + 2));
}
