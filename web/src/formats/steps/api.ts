// API files: an optional summary, then one block per API holding its definition as JSON.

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

export function writeApiFile(file: ApiFile): string {
  const summary = file.summary ? singleLine(file.summary, 'The summary') : '';
  let text = summary ? `${FILE_KEYS.metadata}summary: ${summary}\n\n` : '';
  for (const api of file.apis) {
    const comment = api.comment !== undefined ? `#${singleLine(api.comment, 'An API comment')}\n` : '';
    const header = writeFunctionHeader({ name: api.name, params: api.params });
    const body = api.unreadBody ?? JSON.stringify(orderedDefinition(api.definition), null, 4);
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
