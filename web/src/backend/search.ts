// Searching the project's files by name and content, and writing a CSV export into Downloads.
import { invoke } from '../shell/core';
import { call } from './errors';

export interface TextSearch {
  /** The text the names (or, with `matchContent`, the contents) must hold. */
  text: string;
  /** The folder searched, with every folder below it. */
  basePath: string;
  /** File-name suffixes such as ".web.tc.zelt"; empty admits every file. */
  fileExtensions: string[];
  matchContent: boolean;
}

/** The paths of the files found. A failed search rejects with the back end's text. */
export async function searchTextInFiles(search: TextSearch): Promise<string[]> {
  const found = await call('search_text_in_files', () =>
    invoke('search_text_in_files', {
      text: search.text,
      basePath: search.basePath,
      fileExtensions: search.fileExtensions,
      matchContent: search.matchContent,
    }),
  );
  return Array.isArray(found) ? found.filter((path): path is string => typeof path === 'string') : [];
}

/** Writes a test case export into the Downloads folder; answers the written file's path. */
export async function saveTestCasesCsv(content: string): Promise<string> {
  const reply = await call('save_csv_file', () => invoke('save_csv_file', { content, isSample: false }));
  const prefix = 'CSV exported successfully to ';
  return typeof reply === 'string' && reply.startsWith(prefix) ? reply.slice(prefix.length) : String(reply);
}
