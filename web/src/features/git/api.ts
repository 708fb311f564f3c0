// The git commands as the view calls them: one wrapper per command, each decoding its reply
// once. The view's store takes this object, so tests can hand it a stand-in transport.
// eslint-disable-next-line kestrafin/layers -- these wrappers are to move into backend/git.ts
import { invoke } from '../../shell/core';
import { removeFile, readText as readTextFile, writeText as writeTextFile } from '../../backend/files';
import type { StatusEntry } from './status';
import {
  credentialArgs,
  decodeBranches,
  decodeBranchFilePair,
  decodeCheckAuth,
  decodeCommitHistory,
  decodeCurrentBranch,
  decodeFileContent,
  decodeGitRepo,
  decodeMessage,
  decodeOutgoingCommits,
  decodePull,
  decodePullRequestFiles,
  decodePullRequests,
  decodeRepoStatus,
  decodeStoredCredentials,
  pullNumberArg,
  type AuthResult,
  type BranchFilePair,
  type Branches,
  type Commit,
  type CredentialForm,
  type CurrentBranch,
  type FileVersion,
  type PullOutcome,
  type PullRequest,
  type PullRequestFile,
  type StoredCredentials,
} from './replies';

export type FileAction = 'stage' | 'unstage' | 'discard';
export type BranchType = 'local' | 'remote';

export interface GitApi {
  findRepo(projPath: string): Promise<string>;
  currentBranch(repoPath: string): Promise<CurrentBranch>;
  status(repoPath: string): Promise<StatusEntry[]>;
  branches(repoPath: string): Promise<Branches>;
  history(repoPath: string): Promise<Commit[]>;
  outgoing(repoPath: string, branchName: string): Promise<Commit[]>;
  createBranch(repoPath: string, branchName: string): Promise<string>;
  checkout(repoPath: string, projId: string, branchName: string, type: BranchType): Promise<string>;
  modifyFileStatus(repoPath: string, filePath: string, action: FileAction): Promise<string>;
  commit(repoPath: string, message: string): Promise<string>;
  pull(repoPath: string, projId: string, branchName: string): Promise<PullOutcome>;
  push(repoPath: string, projId: string, branchName: string): Promise<string>;
  continueMerge(repoPath: string, commitMessage: string): Promise<string>;
  abortMerge(repoPath: string): Promise<string>;
  show(repoPath: string, filePath: string, option: FileVersion): Promise<string>;
  branchFilePair(
    repoPath: string,
    projId: string,
    filePath: string,
    head: string,
    base: string,
  ): Promise<BranchFilePair>;
  storeCreds(projId: string, form: CredentialForm): Promise<string>;
  resetCreds(projId: string): Promise<string>;
  readCreds(projId: string): Promise<StoredCredentials>;
  checkAuth(repoPath: string, projId: string): Promise<AuthResult>;
  prs(repoPath: string, projId: string): Promise<PullRequest[]>;
  prFiles(repoPath: string, projId: string, pullNumber: unknown): Promise<PullRequestFile[]>;
  /** Working files: an untracked file is dropped by deleting it, a conflict resolved by writing it. */
  readFile(path: string): Promise<string>;
  writeFile(path: string, text: string): Promise<void>;
  deleteFile(path: string): Promise<void>;
}

export const gitApi: GitApi = {
  findRepo: async (projPath) => decodeGitRepo(await invoke('find_git_repo', { projPath })),
  currentBranch: async (repoPath) => decodeCurrentBranch(await invoke('find_current_branch', { repoPath })),
  status: async (repoPath) => decodeRepoStatus(await invoke('get_repo_status', { repoPath })),
  branches: async (repoPath) => decodeBranches(await invoke('get_repo_branches', { repoPath })),
  history: async (repoPath) => decodeCommitHistory(await invoke('get_commit_history', { repoPath })),
  outgoing: async (repoPath, branchName) =>
    decodeOutgoingCommits(await invoke('get_outgoing_commits', { repoPath, branchName })),
  createBranch: async (repoPath, branchName) => decodeMessage(await invoke('create_branch', { repoPath, branchName })),
  // projId travels with the checkout as the other remote-facing commands carry it.
  checkout: async (repoPath, projId, targetBranchName, type) => {
    const args = { repoPath, projId, targetBranchName, targetBranchType: type };
    return decodeMessage(await invoke('checkout_branch', args));
  },
  modifyFileStatus: async (repoPath, filePath, action) =>
    decodeMessage(await invoke('modify_file_status', { repoPath, filePath, action })),
  commit: async (repoPath, commitMessage) => decodeMessage(await invoke('create_commit', { repoPath, commitMessage })),
  pull: async (repoPath, projId, branchName) =>
    decodePull(await invoke('pull_changes', { repoPath, projId, branchName })),
  push: async (repoPath, projId, branchName) =>
    decodeMessage(await invoke('push_changes', { repoPath, projId, branchName })),
  continueMerge: async (repoPath, commitMessage) =>
    decodeMessage(await invoke('continue_merge', { repoPath, commitMessage })),
  abortMerge: async (repoPath) => decodeMessage(await invoke('abort_merge', { repoPath })),
  show: async (repoPath, filePath, option) =>
    decodeFileContent(await invoke('git_show', { repoPath, filePath, option })),
  branchFilePair: async (repoPath, projId, filePath, head, base) =>
    decodeBranchFilePair(await invoke('get_diff_from_branch_file', { repoPath, projId, filePath, head, base })),
  storeCreds: async (projId, form) =>
    decodeMessage(await invoke('store_creds', credentialArgs(projId, form) as { projId: string })),
  resetCreds: async (projId) => decodeMessage(await invoke('reset_creds', { projId })),
  readCreds: async (projId) => decodeStoredCredentials(await invoke('read_git_creds', { projId })),
  checkAuth: async (repoPath, projId) => decodeCheckAuth(await invoke('check_auth', { repoPath, projId })),
  prs: async (repoPath, projId) => decodePullRequests(await invoke('get_prs', { repoPath, projId })),
  prFiles: async (repoPath, projId, pullNumber) =>
    decodePullRequestFiles(await invoke('get_pr_files', { repoPath, projId, pullNumber: pullNumberArg(pullNumber) })),
  readFile: (path) => readTextFile(path),
  writeFile: (path, text) => writeTextFile(path, text),
  deleteFile: (path) => removeFile(path),
};
