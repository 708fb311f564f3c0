import { describe, expect, it } from 'vitest';
import { makeFileReplacer } from './fileReplace';

function memoryFiles(slowWrites: Set<string>) {
  const files = new Map<string, string>();
  const log: string[] = [];
  let failRenames = 0;
  const ops = {
    async write(path: string, text: string) {
      if (slowWrites.has(text)) await new Promise((resolve) => setTimeout(resolve, 20));
      files.set(path, text);
      log.push(`write ${text}`);
    },
    async rename(from: string, to: string) {
      if (failRenames > 0) {
        failRenames -= 1;
        throw new Error('rename refused');
      }
      files.set(to, files.get(from)!);
      files.delete(from);
      log.push(`rename ${files.get(to)}`);
    },
    async remove(path: string) {
      files.delete(path);
    },
  };
  return { files, log, ops, failNextRename: () => (failRenames += 1) };
}

describe('file replacement', () => {
  it('replaces in the order asked for, even when an earlier write is slower', async () => {
    const memory = memoryFiles(new Set(['first']));
    let n = 0;
    const replace = makeFileReplacer(memory.ops, () => String(n++));
    await Promise.all([replace('/p/user.preference', 'first'), replace('/p/user.preference', 'second')]);
    expect(memory.files.get('/p/user.preference')).toBe('second');
    expect(memory.log).toEqual(['write first', 'rename first', 'write second', 'rename second']);
    expect([...memory.files.keys()]).toEqual(['/p/user.preference']);
  });

  it('reports a failed rename, leaves no temporary file and goes on with the next write', async () => {
    const memory = memoryFiles(new Set());
    const replace = makeFileReplacer(memory.ops);
    memory.failNextRename();
    await expect(replace('/p/a.preference', 'lost')).rejects.toThrow('rename refused');
    await replace('/p/a.preference', 'kept');
    expect([...memory.files.entries()]).toEqual([['/p/a.preference', 'kept']]);
  });
});
