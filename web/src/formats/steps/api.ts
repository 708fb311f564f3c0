// API files: an optional summary, then one block per API holding its definition as JSON. An API
// names the authorization it is sent with by the key "authFile" after the known keys: the
// project-relative path of an "api-auth/<name>.auth.zelt" file; without the key it goes without.

import { splitLines } from './escape';
import type { ApiDefinition, ApiFile, ApiFunction } from './model';
import { readFunctionHeader, writeFunctionHeader } from './page';
import { singleLine } from './stepLine';
import { FILE_KEYS } from './tokens';

/** The keys of an API definition in the order they are written. */
export const API_DEFINITION_KEYS = [
  'method',
  'baseUrl',
  'path',
  'request',
  'responses',
  'argumnets',
  'api_docs',
  'valid_body',
] as const;

/** The key of an API definition that names its authorization file. */
export const API_AUTH_FILE_KEY = 'authFile';

/** The authorization file an API names: a path, undefined for none, or the odd value as written. */
export function apiAuthFileOf(definition: ApiDefinition): unknown {
  return definition[API_AUTH_FILE_KEY];
}

/** The definition naming `file` (a project-relative path), or no authorization for undefined. */
export function withApiAuthFile(definition: ApiDefinition, file: string | undefined): ApiDefinition {
  if (file !== undefined) return { ...definition, [API_AUTH_FILE_KEY]: file };
  const rest = { ...definition };
  delete rest[API_AUTH_FILE_KEY];
  return rest;
}

export function emptyApiDefinition(): ApiDefinition {
  return {
    method: 'GET',
    baseUrl: '',
    path: '',
    request: {},
    responses: [],
    argumnets: [],
    api_docs: '',
    valid_body: true,
  };
}

function orderedDefinition(definition: ApiDefinition): Record<string, unknown> {
  const ordered: Record<string, unknown> = {};
  for (const key of API_DEFINITION_KEYS) if (key in definition) ordered[key] = definition[key];
  for (const [key, value] of Object.entries(definition)) if (!(key in ordered)) ordered[key] = value;
  return ordered;
}

/**
 * The body each definition was read from, with the text the writer would give it: a definition
 * that is still equal to what was read is written as it was (a hand-formatted API stays so).
 */
const readBodies = new WeakMap<ApiDefinition, { body: string; written: string }>();

function definitionText(definition: ApiDefinition): string {
  const written = JSON.stringify(orderedDefinition(definition), null, 4);
  const read = readBodies.get(definition);
  return read && read.written === written ? read.body : written;
}

export function writeApiFile(file: ApiFile): string {
  const summary = file.summary ? singleLine(file.summary, 'The summary') : '';
  let text = summary ? `${FILE_KEYS.metadata}summary: ${summary}\n\n` : '';
  for (const api of file.apis) {
    const comment = api.comment !== undefined ? `#${singleLine(api.comment, 'An API comment')}\n` : '';
    const header = writeFunctionHeader({ name: api.name, params: api.params });
    const body = api.unreadBody ?? definitionText(api.definition);
    text += `\n${comment}${header}\n${body}\n${FILE_KEYS.functionBlock}\n`;
  }
  return text;
}

export function readApiFile(text: string): ApiFile {
  const lines = splitLines(text);
  const file: ApiFile = { apis: [] };
  let i = 0;
  while (i < lines.length) {
    const trimmed = lines[i].trim();
    if (trimmed.startsWith(FILE_KEYS.functionBlock)) {
      const header = readFunctionHeader(trimmed);
      const previous = i > 0 ? lines[i - 1] : '';
      const body: string[] = [];
      for (i += 1; i < lines.length && !lines[i].trim().startsWith(FILE_KEYS.functionBlock); i += 1)
        body.push(lines[i]);
      i += 1;
      const api: ApiFunction = { name: header.name, params: header.params, definition: emptyApiDefinition() };
      if (previous.startsWith('#')) api.comment = previous.slice(1);
      const json = body.join('\n');
      try {
        const parsed: unknown = JSON.parse(json);
        if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) throw new Error('not an object');
        api.definition = parsed as ApiDefinition;
        readBodies.set(api.definition, {
          body: json,
          written: JSON.stringify(orderedDefinition(api.definition), null, 4),
        });
      } catch {
        // Kept as written: an API whose definition is not a JSON object is not lost on save.
        api.unreadBody = json;
      }
      file.apis.push(api);
      continue;
    }
    if (trimmed.startsWith(`${FILE_KEYS.metadata}summary:`)) {
      file.summary = trimmed.slice(`${FILE_KEYS.metadata}summary:`.length).trim();
    }
    i += 1;
  }
  return file;
}
