// What the importers need of the program: the issue tracker through the shell's HTTP scope,
// sealing the tracker's API token, and the CSV sample in the Downloads folder.
import * as http from '../shell/modules/http';
import { call } from './errors';
import { request } from './request';

export interface TrackerAnswer {
  status: number;
  body: string;
}

export async function trackerGet(url: string, headers: Record<string, string>): Promise<TrackerAnswer> {
  const answer = await call('Http.fetch', () => http.fetch(url, { method: 'GET', headers }));
  return { status: answer.status, body: answer.body };
}

export const sealSecret = (secret: string): Promise<string> => request('encrypt_secret', { secret });

export const openSecret = (sealed: string): Promise<string> => request('decrypt_secret', { secret: sealed });

/** Writes the CSV into the Downloads folder; the sample under the sample's own name. */
export const saveCsvFile = (content: string, isSample: boolean): Promise<string> =>
  request('save_csv_file', { content, isSample });
