// Imported test cases become files under the project's "test" folder, never over an existing one.
import { writeTestCase, type TestCaseFile } from '../../formats/steps';
import type { ImportHost } from './host';

type FileWriter = Pick<ImportHost, 'exists' | 'writeText' | 'createFolder'>;

const SUFFIX = { web: '.web.tc.zelt', api: '.api.tc.zelt', mobile: '.mobile.tc.zelt' } as const;

function safeName(text: string): string {
  const cleaned = Array.from(text)
    .filter((char) => char >= ' ' && !'<>:"/\\|?*'.includes(char))
    .join('')
    .replace(/\s+/g, '_')
    .replace(/[. ]+$/, '')
    .slice(0, 80);
  return cleaned || 'imported';
}

/** A free name: the name itself, else with "_1", "_2"... before the extension. */
async function freePath(host: FileWriter, folder: string, base: string, suffix: string): Promise<string> {
  let candidate = `${folder}/${base}${suffix}`;
  for (let n = 1; await host.exists(candidate); n += 1) candidate = `${folder}/${base}_${n}${suffix}`;
  return candidate;
}

export async function writeImportedCases(
  host: FileWriter,
  projectPath: string,
  targetFolder: string,
  testCaseType: keyof typeof SUFFIX,
  cases: { id: string; file: TestCaseFile }[],
  onWritten?: (count: number) => void,
): Promise<string[]> {
  const relative = targetFolder
    .split(/[\\/]+/)
    .filter((part) => part !== '' && part !== '.' && part !== '..')
    .map(safeName);
  const folder = [projectPath, 'test', ...relative].join('/');
  await host.createFolder(folder);
  const written: string[] = [];
  for (const entry of cases) {
    const base = safeName(`${entry.id}_${entry.file.metadata.summary}`);
    const path = await freePath(host, folder, base, SUFFIX[testCaseType]);
    await host.writeText(path, writeTestCase(entry.file, { testCaseType }));
    written.push(path);
    onWritten?.(written.length);
  }
  return written;
}
