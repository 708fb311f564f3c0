// Self-healing data the runner reports while it runs: an element's healed locator with its
// screenshot. It is kept per page, beside the page file:
//   <page folder>/qv__autoheal/<page name>/qv__snaps.json
// holding one JSON object, element name -> the latest data the runner reported for it.
// The runner's record names its page file (`page`, `pagePath` or `page_path`) and its
// element (`element`, `elementName` or `element_name`); the record is stored as received.

export interface AutohealRecord {
  pagePath: string;
  element: string;
  data: Record<string, unknown>;
}

function firstText(value: Record<string, unknown>, keys: string[]): string | null {
  for (const key of keys) {
    const found = value[key];
    if (typeof found === 'string' && found.trim() !== '') return found.trim();
  }
  return null;
}

/** The page and element a record belongs to, or null when it does not say. */
export function readAutoheal(value: unknown): AutohealRecord | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const data = value as Record<string, unknown>;
  const pagePath = firstText(data, ['page', 'pagePath', 'page_path']);
  const element = firstText(data, ['element', 'elementName', 'element_name']);
  if (!pagePath || !element) return null;
  return { pagePath, element, data };
}

/**
 * The snapshot file of a page, or null when the page path would leave the project. The page
 * path is relative to the project folder (an absolute one must lie inside it).
 */
export function snapsFile(projectFolder: string, pagePath: string): string | null {
  const root = projectFolder.replace(/\/+$/, '');
  let relative = pagePath.replace(/\\/g, '/');
  if (relative.startsWith('/')) {
    if (!relative.startsWith(`${root}/`)) return null;
    relative = relative.slice(root.length + 1);
  }
  const segments = relative.split('/').filter((segment) => segment !== '' && segment !== '.');
  if (segments.length === 0 || segments.includes('..')) return null;
  const fileName = segments.pop() as string;
  const pageName = fileName.split('.')[0];
  if (pageName === '') return null;
  return [root, ...segments, 'qv__autoheal', pageName, 'qv__snaps.json'].join('/');
}

/**
 * The snapshot file's new content with the records merged in (later records win). A file
 * that holds something other than a JSON object is not replaced: that would lose its data.
 */
export function mergeSnaps(existing: string | null, records: AutohealRecord[]): string {
  let snaps: Record<string, unknown> = {};
  if (existing !== null && existing.trim() !== '') {
    let parsed: unknown;
    try {
      parsed = JSON.parse(existing);
    } catch {
      parsed = null;
    }
    if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) {
      throw new Error('the self-healing data file is not a JSON object; it was left unchanged');
    }
    snaps = parsed as Record<string, unknown>;
  }
  for (const record of records) snaps[record.element] = record.data;
  return `${JSON.stringify(snaps, null, 2)}\n`;
}
