// Version control: the git commands, each reply decoded once.
import { invoke } from '../shell/core';
import { BackendError, call, parseJsonText } from './errors';

/** A git reply whose `code` is not 0, or one that cannot be read (code -1). */
export class GitCommandError extends BackendError {
  constructor(message: string, code: number, command = 'git') {
    super(message, code, command);
    this.name = 'GitCommandError';
  }
}

export interface GitReply<T = unknown> {
  code: number;
  message: string;
  data?: T;
}

/**
 * Most git commands answer with a text holding `{code, message, data}`; a code other than 0
 * is a failure whose message the user should see.
 */
export function decodeGitReply<T = unknown>(command: string, reply: unknown): GitReply<T> {
  const value = parseJsonText(command, reply);
  if (typeof value !== 'object' || value === null || typeof (value as GitReply).code !== 'number') {
    throw new GitCommandError('unreadable reply', -1, command);
  }
  const parsed = value as GitReply<T>;
  if (parsed.code !== 0) {
    throw new GitCommandError(String(parsed.message ?? 'git command failed'), parsed.code, command);
  }
  return parsed;
}

/** One changed path of the working copy and its status numbers (each set flag's bit plus one). */
export interface FileStatus {
  path: string;
  statuses: number[];
}

/** The status list: a JSON text of one-key objects, path to status numbers, e.g. `[{"a.txt":[8]}]`. */
export function decodeStatusList(reply: unknown): FileStatus[] {
  const value = parseJsonText('get_repo_status', reply);
  if (!Array.isArray(value)) throw new BackendError('unreadable status list', -1, 'get_repo_status');
  return value.flatMap((entry: unknown) => {
    if (typeof entry !== 'object' || entry === null || Array.isArray(entry)) {
      throw new BackendError('unreadable status list', -1, 'get_repo_status');
    }
    return Object.entries(entry).map(([path, statuses]) => ({
      path,
      statuses: Array.isArray(statuses) ? statuses.filter((value): value is number => typeof value === 'number') : [],
    }));
  });
}

/** The repository (its `.git` folder) that holds the project folder; null when there is none. */
export async function findGitRepo(projectPath: string): Promise<string | null> {
  const found = await call('find_git_repo', () => invoke('find_git_repo', { projPath: projectPath }));
  return found ? found : null;
}

export async function getRepoStatus(repoPath: string): Promise<FileStatus[]> {
  return decodeStatusList(await call('get_repo_status', () => invoke('get_repo_status', { repoPath })));
}
