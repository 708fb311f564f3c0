// What each open file's tab says: its name, and where two open files share a name, as much of
// their folders as tells them apart.

function parts(path: string): string[] {
  return path.split(/[\\/]/).filter(Boolean);
}

/** The tab title of each path, in the same order. */
export function tabTitles(paths: string[]): string[] {
  const split = paths.map(parts);
  return split.map((mine, index) => {
    const name = mine[mine.length - 1] ?? paths[index];
    const twins = split.filter((other, at) => at !== index && other[other.length - 1] === name);
    if (twins.length === 0) return name;
    // The fewest folders, counted from the file up, that no twin shares.
    for (let depth = 1; depth < mine.length; depth++) {
      const tail = mine.slice(-1 - depth, -1).join('/');
      if (twins.every((other) => other.slice(-1 - depth, -1).join('/') !== tail)) return `${name} — ${tail}`;
    }
    return `${name} — ${mine.slice(0, -1).join('/')}`;
  });
}
