// The window's folder listing over the in-memory files of a component test, so that the project
// index finds the pages the test wrote.
import type { MemoryFiles } from '../../test/fixtures';

export function folderListing(files: MemoryFiles) {
  return (args: Record<string, unknown>) => {
    const dir = String(args.path);
    const names = new Map<string, boolean>();
    for (const path of files.files.keys()) {
      if (!path.startsWith(`${dir}/`)) continue;
      const [name, ...rest] = path.slice(dir.length + 1).split('/');
      names.set(name, rest.length > 0);
    }
    return [...names].map(([name, isDirectory]) => ({ name, path: `${dir}/${name}`, isDirectory }));
  };
}
