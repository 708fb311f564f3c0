// How the git view reads the back end's git replies. Most arrive as a JSON string whose
// content is the reply's JSON text, so they are parsed a second time here; a `code` other
// than 0 becomes a GitCommandError carrying the back end's `message` (and `data` when sent).
import { GitCommandError } from '../../backend/git';
import type { StatusEntry } from './status';

export { GitCommandError };

/** A refused git reply that also carried data (check_auth tells provider and type on failure). */
export class GitReplyError extends GitCommandError {
  constructor(
    message: string,
    code: number,
    readonly data?: unknown,
  ) {
    super(message, code);
  }
}

export interface GitReply {
  code: number;
  message: string;
  data?: unknown;
}

type Json = Record<string, unknown>;

function unreadable(what: string, reply: unknown): GitCommandError {
  const shown = typeof reply === 'string' ? reply : JSON.stringify(reply);
  return new GitCommandError(`unreadable ${what} reply: ${String(shown).slice(0, 200)}`, -1);
}

/** Parses the text inside a reply string; a value that is already parsed is taken as it is. */
function parseText(reply: unknown, what: string): unknown {
  if (typeof reply !== 'string') return reply;
  try {
    return JSON.parse(reply);
  } catch {
    throw unreadable(what, reply);
  }
}

function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Reads a reply's code, message and data without judging the code. */
export function readGitReply(reply: unknown): GitReply {
  const value = parseText(reply, 'git');
  if (!isObject(value) || !Number.isInteger(value.code) || typeof value.message !== 'string') {
    throw unreadable('git', reply);
  }
  const out: GitReply = { code: value.code as number, message: value.message };
  if ('data' in value) out.data = value.data;
  return out;
}

/** Reads a reply and throws its message when the code is not 0. */
export function requireOk(reply: unknown): GitReply {
  const read = readGitReply(reply);
  if (read.code !== 0) throw new GitReplyError(read.message, read.code, read.data);
  return read;
}

/** The back end's outcome message of a command that answers nothing else. */
export function decodeMessage(reply: unknown): string {
  return requireOk(reply).message;
}

// find_git_repo --------------------------------------------------------------------------

/** The git folder's path; "" (and anything that is no text) means no repository. */
export function decodeGitRepo(reply: unknown): string {
  return typeof reply === 'string' ? reply : '';
}

/** The working copy's top folder from the git folder path that find_git_repo answers. */
export function workingRoot(gitDir: string): string {
  const trimmed = gitDir.replace(/[\\/]+$/, '');
  return trimmed.replace(/[\\/]\.git$/, '');
}

// find_current_branch ----------------------------------------------------------------------

export interface CurrentBranch {
  branch: string;
  hasUpstream: boolean;
}

export function decodeCurrentBranch(reply: unknown): CurrentBranch {
  const { data } = requireOk(reply);
  if (!isObject(data) || typeof data.branch !== 'string') throw unreadable('current branch', reply);
  return { branch: data.branch, hasUpstream: data.hasUpstream === true };
}

// get_repo_status --------------------------------------------------------------------------

export function decodeRepoStatus(reply: unknown): StatusEntry[] {
  const list = parseText(reply, 'status');
  if (!Array.isArray(list)) throw unreadable('status', reply);
  return list.map((element) => {
    const keys = isObject(element) ? Object.keys(element) : [];
    const numbers = keys.length === 1 ? (element as Json)[keys[0]] : undefined;
    if (!Array.isArray(numbers) || !numbers.every((n) => Number.isInteger(n))) throw unreadable('status', reply);
    return { path: keys[0], numbers: numbers as number[] };
  });
}

// get_repo_branches ------------------------------------------------------------------------

export interface Branches {
  local: string[];
  remote: string[];
}

function textList(value: unknown): string[] | undefined {
  return Array.isArray(value) && value.every((v) => typeof v === 'string') ? (value as string[]) : undefined;
}

export function decodeBranches(reply: unknown): Branches {
  const value = parseText(reply, 'branches');
  const local = isObject(value) ? textList(value.local_branches) : undefined;
  const remote = isObject(value) ? textList(value.remote_branches) : undefined;
  if (!local || !remote) throw unreadable('branches', reply);
  return { local, remote };
}

/** "origin/main" is shown and sent as "main" where the back end qualifies the name itself. */
export function withoutRemotePrefix(name: string): string {
  const slash = name.indexOf('/');
  return slash < 0 ? name : name.slice(slash + 1);
}

// get_commit_history, get_outgoing_commits -------------------------------------------------

export interface Commit {
  id: string;
  message: string;
  author: string;
  time: string;
}

/** Each commit travels as a JSON text of its own inside the list. */
function decodeCommitList(list: unknown, reply: unknown): Commit[] {
  if (!Array.isArray(list)) throw unreadable('commit', reply);
  return list.map((text) => {
    const c = parseText(text, 'commit');
    if (
      !isObject(c) ||
      [c.commit_id, c.commit_message, c.commit_author, c.commit_time].some((v) => typeof v !== 'string')
    ) {
      throw unreadable('commit', text);
    }
    return {
      id: c.commit_id as string,
      message: c.commit_message as string,
      author: c.commit_author as string,
      time: c.commit_time as string,
    };
  });
}

export function decodeCommitHistory(reply: unknown): Commit[] {
  const value = parseText(reply, 'history');
  if (!isObject(value)) throw unreadable('history', reply);
  return decodeCommitList(value.commit_logs, reply);
}

export function decodeOutgoingCommits(reply: unknown): Commit[] {
  return decodeCommitList(requireOk(reply).data, reply);
}

/** The first line of a commit message, for one-line lists. */
export function commitSubject(message: string): string {
  const end = message.indexOf('\n');
  return end < 0 ? message : message.slice(0, end);
}

// git_show ---------------------------------------------------------------------------------

export type FileVersion = 'H' | 'I' | 'W';

export function decodeFileContent(reply: unknown): string {
  const { data } = requireOk(reply);
  if (!isObject(data) || typeof data.fileContent !== 'string') throw unreadable('file content', reply);
  return data.fileContent;
}

// pull_changes -----------------------------------------------------------------------------

export const PULL_CONFLICTS = -2;

export type PullOutcome =
  { kind: 'done'; message: string } | { kind: 'conflicts'; message: string; paths: string[]; commitMessage: string };

export function decodePull(reply: unknown): PullOutcome {
  const read = readGitReply(reply);
  if (read.code === 0) return { kind: 'done', message: read.message };
  if (read.code !== PULL_CONFLICTS) throw new GitReplyError(read.message, read.code, read.data);
  const data = read.data;
  const list = isObject(data) && Array.isArray(data.conflict) ? data.conflict : undefined;
  const paths = list?.map((c) => (isObject(c) && typeof c.path === 'string' ? c.path : undefined));
  if (!paths || paths.some((p) => p === undefined) || !isObject(data) || typeof data.commitMessage !== 'string') {
    throw unreadable('pull', reply);
  }
  return { kind: 'conflicts', message: read.message, paths: paths as string[], commitMessage: data.commitMessage };
}

// check_auth -------------------------------------------------------------------------------

export interface AuthTarget {
  provider: string;
  type: string;
}

function authTarget(data: unknown): AuthTarget | undefined {
  if (!isObject(data) || typeof data.versionControlProvider !== 'string' || typeof data.type !== 'string')
    return undefined;
  return { provider: data.versionControlProvider, type: data.type };
}

export interface AuthResult {
  ok: boolean;
  message: string;
  target?: AuthTarget;
}

/** A refused connection is an answer to show, not a fault: provider and type come with it. */
export function decodeCheckAuth(reply: unknown): AuthResult {
  const read = readGitReply(reply);
  return { ok: read.code === 0, message: read.message, target: authTarget(read.data) };
}

// store_creds, reset_creds, read_git_creds -------------------------------------------------

export type CredentialKind = 'password' | 'ssh' | 'token';

export interface CredentialForm {
  kind: CredentialKind;
  username?: string;
  password?: string;
  publicKeyFile?: string;
  privateKeyFile?: string;
  passphrase?: string;
  apiToken?: string;
  projectId?: string;
}

const filled = (text: string | undefined): text is string => text !== undefined && text.trim() !== '';

/**
 * The store_creds arguments for one kind of credential. The back end skips an incomplete pair
 * without saying so, so the form refuses it here with a reason the user can act on.
 */
export function credentialArgs(projId: string, form: CredentialForm): Record<string, string> {
  const args: Record<string, string> = { projId };
  if (form.kind === 'password') {
    if (!filled(form.username) || !filled(form.password)) throw new Error('Enter both the user name and the password');
    args.username = form.username;
    args.password = form.password;
  } else if (form.kind === 'ssh') {
    if (!filled(form.publicKeyFile) || !filled(form.privateKeyFile)) {
      throw new Error('Choose both the public and the private key file');
    }
    args.publicKeyFile = form.publicKeyFile;
    args.privateKeyFile = form.privateKeyFile;
    if (form.passphrase) args.passphrase = form.passphrase;
  } else {
    if (!filled(form.apiToken)) throw new Error('Enter the API token');
    args.apiToken = form.apiToken;
    if (form.projectId) args.projectId = form.projectId;
  }
  return args;
}

/** What is stored, without any secret: the page never holds a stored password, key or token. */
export interface StoredCredentials {
  username?: string;
  password: boolean;
  keyPair: boolean;
  apiToken: boolean;
  projectId?: string;
}

export function decodeStoredCredentials(reply: unknown): StoredCredentials {
  const value = isObject(reply) ? reply : {};
  const has = (key: string) => typeof value[key] === 'string';
  return {
    username: has('username') ? (value.username as string) : undefined,
    password: has('password'),
    keyPair: has('public_key') && has('private_key'),
    apiToken: has('api_token'),
    projectId: has('project_id') ? (value.project_id as string) : undefined,
  };
}

// get_prs, get_pr_files, get_diff_from_branch_file ------------------------------------------

export interface PullRequest {
  number: number;
  title: string;
  state: string;
  createdAt: string;
  updatedAt: string;
  htmlUrl: string;
  user: string;
  base: string;
  head: string;
}

const PR_TEXTS = ['title', 'state', 'createdAt', 'updatedAt', 'htmlUrl', 'user', 'base', 'head'] as const;

export function decodePullRequests(reply: unknown): PullRequest[] {
  if (!Array.isArray(reply)) throw unreadable('pull request', reply);
  return reply.map((pr) => {
    if (!isObject(pr) || !Number.isSafeInteger(pr.number) || PR_TEXTS.some((k) => typeof pr[k] !== 'string')) {
      throw unreadable('pull request', pr);
    }
    return pr as unknown as PullRequest;
  });
}

export interface PullRequestFile {
  sha: string;
  filename: string;
  status: string;
  additions: number;
  deletions: number;
  changes: number;
  patch: string | null;
  previousFilename: string | null;
}

export function decodePullRequestFiles(reply: unknown): PullRequestFile[] {
  if (!Array.isArray(reply)) throw unreadable('pull request files', reply);
  return reply.map((f) => {
    const textOrNull = (v: unknown) => v === null || typeof v === 'string';
    if (
      !isObject(f) ||
      typeof f.filename !== 'string' ||
      typeof f.status !== 'string' ||
      !['additions', 'deletions', 'changes'].every((k) => Number.isInteger(f[k])) ||
      !textOrNull(f.patch) ||
      !textOrNull(f.previousFilename)
    ) {
      throw unreadable('pull request files', f);
    }
    return {
      sha: typeof f.sha === 'string' ? f.sha : '',
      filename: f.filename,
      status: f.status,
      additions: f.additions as number,
      deletions: f.deletions as number,
      changes: f.changes as number,
      patch: f.patch as string | null,
      previousFilename: f.previousFilename as string | null,
    };
  });
}

/** pullNumber goes to the back end as a whole number; "12" from a list or a field is converted. */
export function pullNumberArg(value: unknown): number {
  const n = typeof value === 'string' && /^\d+$/.test(value.trim()) ? Number(value.trim()) : value;
  if (typeof n !== 'number' || !Number.isSafeInteger(n) || n < 0) {
    throw new Error(`pull request number must be a whole number, got ${JSON.stringify(value)}`);
  }
  return n;
}

export interface BranchFilePair {
  head: string;
  base: string;
}

export function decodeBranchFilePair(reply: unknown): BranchFilePair {
  if (!isObject(reply) || typeof reply.head !== 'string' || typeof reply.base !== 'string') {
    throw unreadable('branch file', reply);
  }
  return { head: reply.head, base: reply.base };
}

/** The text of a rejected call (plain failure text) or of a thrown error. */
export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  return JSON.stringify(error);
}
