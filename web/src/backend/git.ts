// Version control: the git commands, each reply decoded once. Most replies arrive as a JSON
// string whose content is the reply's JSON text, so they are parsed a second time here; a
// `code` other than 0 becomes a BackendError carrying the back end's `message`.
import type { CommandArgs, CommandName } from '../generated/commands';
import { BackendError, parseJsonText } from './errors';
import { decodeReply, send } from './request';

export interface GitReply<T = unknown> {
  code: number;
  message: string;
  data?: T;
}

type Json = Record<string, unknown>;

function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function unreadable(command: string, reply: unknown): BackendError {
  const shown = typeof reply === 'string' ? reply : JSON.stringify(reply);
  return new BackendError(`unreadable reply: ${String(shown).slice(0, 200)}`, -1, command);
}

/** Reads a reply's code, message and data without judging the code. */
export function readGitReply<T = unknown>(command: CommandName, reply: unknown): GitReply<T> {
  const value = decodeReply(command, reply);
  if (!isObject(value) || !Number.isInteger(value.code) || typeof value.message !== 'string') {
    throw unreadable(command, reply);
  }
  const read: GitReply<T> = { code: value.code as number, message: value.message };
  if ('data' in value) read.data = value.data as T;
  return read;
}

/**
 * Most git commands answer with a text holding `{code, message, data}`; a code other than 0
 * is a failure whose message the user should see.
 */
export function decodeGitReply<T = unknown>(command: CommandName, reply: unknown): GitReply<T> {
  const read = readGitReply<T>(command, reply);
  if (read.code !== 0) throw new BackendError(read.message, read.code, command);
  return read;
}

// find_git_repo ------------------------------------------------------------------------------

/** The repository (its `.git` folder) that holds the project folder; null when there is none. */
export async function findGitRepo(projectPath: string): Promise<string | null> {
  const found = await send('find_git_repo', { projPath: projectPath });
  return typeof found === 'string' && found ? found : null;
}

/** The working copy's top folder from the git folder path that find_git_repo answers. */
export function workingRoot(gitDir: string): string {
  return gitDir.replace(/[\\/]+$/, '').replace(/[\\/]\.git$/, '');
}

// find_current_branch ------------------------------------------------------------------------

export interface CurrentBranch {
  branch: string;
  hasUpstream: boolean;
}

export function decodeCurrentBranch(reply: unknown): CurrentBranch {
  const { data } = decodeGitReply('find_current_branch', reply);
  if (!isObject(data) || typeof data.branch !== 'string') throw unreadable('find_current_branch', reply);
  return { branch: data.branch, hasUpstream: data.hasUpstream === true };
}

export async function findCurrentBranch(repoPath: string): Promise<CurrentBranch> {
  return decodeCurrentBranch(await send('find_current_branch', { repoPath }));
}

// get_repo_status ----------------------------------------------------------------------------

/** One changed path of the working copy and its status numbers (each set flag's bit plus one). */
export interface FileStatus {
  path: string;
  statuses: number[];
}

/** The status list: a JSON text of one-key objects, path to status numbers, e.g. `[{"a.txt":[8]}]`. */
export function decodeStatusList(reply: unknown): FileStatus[] {
  const value: unknown = decodeReply('get_repo_status', reply);
  if (!Array.isArray(value)) throw new BackendError('unreadable status list', -1, 'get_repo_status');
  return value.flatMap((entry: unknown) => {
    if (!isObject(entry)) throw new BackendError('unreadable status list', -1, 'get_repo_status');
    return Object.entries(entry).map(([path, statuses]) => {
      if (!Array.isArray(statuses) || !statuses.every((n) => Number.isInteger(n))) {
        throw new BackendError('unreadable status list', -1, 'get_repo_status');
      }
      return { path, statuses: statuses as number[] };
    });
  });
}

export async function getRepoStatus(repoPath: string): Promise<FileStatus[]> {
  return decodeStatusList(await send('get_repo_status', { repoPath }));
}

// get_repo_branches --------------------------------------------------------------------------

export interface Branches {
  local: string[];
  remote: string[];
}

function textList(value: unknown): string[] | undefined {
  return Array.isArray(value) && value.every((v) => typeof v === 'string') ? (value as string[]) : undefined;
}

export function decodeBranches(reply: unknown): Branches {
  const value: unknown = decodeReply('get_repo_branches', reply);
  const local = isObject(value) ? textList(value.local_branches) : undefined;
  const remote = isObject(value) ? textList(value.remote_branches) : undefined;
  if (!local || !remote) throw unreadable('get_repo_branches', reply);
  return { local, remote };
}

export async function getRepoBranches(repoPath: string): Promise<Branches> {
  return decodeBranches(await send('get_repo_branches', { repoPath }));
}

/** "origin/main" is shown and sent as "main" where the back end qualifies the name itself. */
export function withoutRemotePrefix(name: string): string {
  const slash = name.indexOf('/');
  return slash < 0 ? name : name.slice(slash + 1);
}

// get_commit_history, get_outgoing_commits ---------------------------------------------------

export interface Commit {
  id: string;
  message: string;
  author: string;
  time: string;
}

/** Each commit travels as a JSON text of its own inside the list. */
function decodeCommitList(command: CommandName, list: unknown, reply: unknown): Commit[] {
  if (!Array.isArray(list)) throw unreadable(command, reply);
  return list.map((text) => {
    const c = parseJsonText(command, text);
    if (
      !isObject(c) ||
      [c.commit_id, c.commit_message, c.commit_author, c.commit_time].some((v) => typeof v !== 'string')
    ) {
      throw unreadable(command, text);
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
  const value: unknown = decodeReply('get_commit_history', reply);
  if (!isObject(value)) throw unreadable('get_commit_history', reply);
  return decodeCommitList('get_commit_history', value.commit_logs, reply);
}

export function decodeOutgoingCommits(reply: unknown): Commit[] {
  return decodeCommitList('get_outgoing_commits', decodeGitReply('get_outgoing_commits', reply).data, reply);
}

export async function getCommitHistory(repoPath: string): Promise<Commit[]> {
  return decodeCommitHistory(await send('get_commit_history', { repoPath }));
}

export async function getOutgoingCommits(repoPath: string, branchName: string): Promise<Commit[]> {
  return decodeOutgoingCommits(await send('get_outgoing_commits', { repoPath, branchName }));
}

// Commands that answer only an outcome message -----------------------------------------------

async function outcome<C extends CommandName>(command: C, args: CommandArgs[C]): Promise<string> {
  return decodeGitReply(command, await send(command, args)).message;
}

export const createBranch = (repoPath: string, branchName: string) =>
  outcome('create_branch', { repoPath, branchName });

export type BranchType = 'local' | 'remote';

/** The projId travels with the checkout as with the other commands on the project's remote. */
export const checkoutBranch = (repoPath: string, projId: string, targetBranchName: string, type: BranchType) =>
  outcome('checkout_branch', { repoPath, projId, targetBranchName, targetBranchType: type } as {
    repoPath: string;
    targetBranchName: string;
    targetBranchType: string;
  });

export type FileAction = 'stage' | 'unstage' | 'discard';

/** `filePath` "." means the whole working copy. */
export const modifyFileStatus = (repoPath: string, filePath: string, action: FileAction) =>
  outcome('modify_file_status', { repoPath, filePath, action });

export const createCommit = (repoPath: string, commitMessage: string) =>
  outcome('create_commit', { repoPath, commitMessage });

export const pushChanges = (repoPath: string, projId: string, branchName: string) =>
  outcome('push_changes', { repoPath, projId, branchName });

export const continueMerge = (repoPath: string, commitMessage: string) =>
  outcome('continue_merge', { repoPath, commitMessage });

export const abortMerge = (repoPath: string) => outcome('abort_merge', { repoPath });

// git_show -----------------------------------------------------------------------------------

/** "H" the committed, "I" the staged and "W" the working version of a file. */
export type FileVersion = 'H' | 'I' | 'W';

export function decodeFileContent(reply: unknown): string {
  const { data } = decodeGitReply('git_show', reply);
  if (!isObject(data) || typeof data.fileContent !== 'string') throw unreadable('git_show', reply);
  return data.fileContent;
}

/** `filePath` is relative to the working copy for "H" and "I", the file's full path for "W". */
export async function gitShow(repoPath: string, filePath: string, option: FileVersion): Promise<string> {
  return decodeFileContent(await send('git_show', { repoPath, filePath, option }));
}

// pull_changes -------------------------------------------------------------------------------

export const PULL_CONFLICTS = -2;

export type PullOutcome =
  { kind: 'done'; message: string } | { kind: 'conflicts'; message: string; paths: string[]; commitMessage: string };

export function decodePull(reply: unknown): PullOutcome {
  const read = readGitReply('pull_changes', reply);
  if (read.code === 0) return { kind: 'done', message: read.message };
  if (read.code !== PULL_CONFLICTS) throw new BackendError(read.message, read.code, 'pull_changes');
  const data = read.data;
  const list = isObject(data) && Array.isArray(data.conflict) ? data.conflict : undefined;
  const paths = list?.map((c) => (isObject(c) && typeof c.path === 'string' ? c.path : undefined));
  if (!paths || paths.some((p) => p === undefined) || !isObject(data) || typeof data.commitMessage !== 'string') {
    throw unreadable('pull_changes', reply);
  }
  return { kind: 'conflicts', message: read.message, paths: paths as string[], commitMessage: data.commitMessage };
}

export async function pullChanges(repoPath: string, projId: string, branchName: string): Promise<PullOutcome> {
  return decodePull(await send('pull_changes', { repoPath, projId, branchName }));
}

// check_auth ---------------------------------------------------------------------------------

export interface AuthResult {
  ok: boolean;
  message: string;
  /** The hosting service and transport, sent also when the connection failed. */
  target?: { provider: string; type: string };
}

/** A refused connection is an answer to show, not a fault. */
export function decodeCheckAuth(reply: unknown): AuthResult {
  const read = readGitReply('check_auth', reply);
  const data = read.data;
  const target =
    isObject(data) && typeof data.versionControlProvider === 'string' && typeof data.type === 'string'
      ? { provider: data.versionControlProvider, type: data.type }
      : undefined;
  return { ok: read.code === 0, message: read.message, target };
}

export async function checkAuth(repoPath: string, projId: string): Promise<AuthResult> {
  return decodeCheckAuth(await send('check_auth', { repoPath, projId }));
}

// store_creds, reset_creds, read_git_creds ---------------------------------------------------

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
 * without saying so, so it is refused here with a reason the user can act on.
 */
export function credentialArgs(projId: string, form: CredentialForm): { projId: string } & Record<string, string> {
  const args: { projId: string } & Record<string, string> = { projId };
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

export async function storeCreds(projId: string, form: CredentialForm): Promise<string> {
  const args = credentialArgs(projId, form);
  return outcome('store_creds', args);
}

export const resetCreds = (projId: string) => outcome('reset_creds', { projId });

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

export async function readGitCreds(projId: string): Promise<StoredCredentials> {
  return decodeStoredCredentials(await send('read_git_creds', { projId }));
}

// get_prs, get_pr_files, get_diff_from_branch_file -------------------------------------------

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
  if (!Array.isArray(reply)) throw unreadable('get_prs', reply);
  return reply.map((pr) => {
    if (!isObject(pr) || !Number.isSafeInteger(pr.number) || PR_TEXTS.some((k) => typeof pr[k] !== 'string')) {
      throw unreadable('get_prs', pr);
    }
    return pr as unknown as PullRequest;
  });
}

export async function getPrs(repoPath: string, projId: string): Promise<PullRequest[]> {
  return decodePullRequests(await send('get_prs', { repoPath, projId }));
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
  if (!Array.isArray(reply)) throw unreadable('get_pr_files', reply);
  const textOrNull = (v: unknown) => v === null || typeof v === 'string';
  return reply.map((f) => {
    if (
      !isObject(f) ||
      typeof f.filename !== 'string' ||
      typeof f.status !== 'string' ||
      !['additions', 'deletions', 'changes'].every((k) => Number.isInteger(f[k])) ||
      !textOrNull(f.patch) ||
      !textOrNull(f.previousFilename)
    ) {
      throw unreadable('get_pr_files', f);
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

export async function getPrFiles(repoPath: string, projId: string, pullNumber: unknown): Promise<PullRequestFile[]> {
  const number = pullNumberArg(pullNumber);
  return decodePullRequestFiles(await send('get_pr_files', { repoPath, projId, pullNumber: number }));
}

export interface BranchFilePair {
  head: string;
  base: string;
}

export function decodeBranchFilePair(reply: unknown): BranchFilePair {
  if (!isObject(reply) || typeof reply.head !== 'string' || typeof reply.base !== 'string') {
    throw unreadable('get_diff_from_branch_file', reply);
  }
  return { head: reply.head, base: reply.base };
}

/** The file on two branches of origin; `head` and `base` without their "origin/" prefix. */
export async function getDiffFromBranchFile(
  repoPath: string,
  projId: string,
  filePath: string,
  head: string,
  base: string,
): Promise<BranchFilePair> {
  return decodeBranchFilePair(await send('get_diff_from_branch_file', { repoPath, projId, filePath, head, base }));
}
