// Design import from the design tool's REST API (version 1): the frames of a file, and the
// image of one frame.

export const KEPT_NODE_TYPES = new Set(['GROUP', 'FRAME', 'SECTION', 'COMPONENT', 'COMPONENT_SET', 'INSTANCE']);

export interface DesignNode {
  name: string;
  id: string;
  index: number;
  type: string;
  figmaFileConfigs: DesignNode[];
}

export type DesignGet = (url: string, headers: Record<string, string>) => Promise<{ status: number; body: string }>;

interface RawNode {
  id?: unknown;
  name?: unknown;
  type?: unknown;
  children?: unknown;
}

/**
 * The kept nodes below `children`, each with its own kept children. Nodes of other types
 * (pages, canvases, shapes) are looked through, so the frames of every page are found.
 */
export function walkDesign(children: unknown): DesignNode[] {
  if (!Array.isArray(children)) return [];
  const kept: DesignNode[] = [];
  children.forEach((child: RawNode, index) => {
    if (typeof child !== 'object' || child === null) return;
    const type = typeof child.type === 'string' ? child.type : '';
    if (KEPT_NODE_TYPES.has(type)) {
      kept.push({
        name: String(child.name ?? ''),
        id: String(child.id ?? ''),
        index,
        type,
        figmaFileConfigs: walkDesign(child.children),
      });
    } else {
      kept.push(...walkDesign(child.children));
    }
  });
  return kept;
}

/** A design file's key from its address ("…/file/<key>/…" or "…/design/<key>/…") or the key itself. */
export function designFileKey(text: string): string {
  const trimmed = text.trim();
  const match = /\/(?:file|design|proto)\/([A-Za-z0-9]+)/.exec(trimmed);
  return match ? match[1] : trimmed;
}

function parse(body: string): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(body);
    return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

const headers = (token: string) => ({ Authorization: `Bearer ${token}` });

export async function fetchDesignFrames(
  get: DesignGet,
  apiUrl: string,
  token: string,
  fileKey: string,
  nodeIds: readonly string[] = [],
): Promise<DesignNode[]> {
  const url = new URL(`files/${encodeURIComponent(fileKey)}`, apiUrl.endsWith('/') ? apiUrl : `${apiUrl}/`);
  if (nodeIds.length > 0) url.searchParams.set('ids', nodeIds.join(','));
  const response = await get(url.toString(), headers(token));
  const answer = parse(response.body);
  if (response.status !== 200) {
    throw new Error(
      typeof answer.err === 'string' && answer.err
        ? answer.err
        : `The design file could not be read (status ${response.status}).`,
    );
  }
  const document = answer.document as RawNode | undefined;
  return walkDesign(document?.children);
}

/** The address of the frame's rendered image; the empty text when the tool gave none. */
export async function fetchDesignImage(
  get: DesignGet,
  apiUrl: string,
  token: string,
  fileKey: string,
  nodeId: string,
): Promise<string> {
  const url = new URL(`images/${encodeURIComponent(fileKey)}`, apiUrl.endsWith('/') ? apiUrl : `${apiUrl}/`);
  url.searchParams.set('ids', nodeId);
  const response = await get(url.toString(), headers(token));
  const images = parse(response.body).images;
  if (response.status !== 200 || typeof images !== 'object' || images === null) return '';
  const first = Object.values(images as Record<string, unknown>)[0];
  return typeof first === 'string' ? first : '';
}
