// A mock program with a git working copy at /p: a.txt staged and changed again, n.txt new.
import type { MockHandler } from '../shell/mockTransport';
import { mockProgram, MemoryFiles } from './fixtures';

export const gitReply = (code: number, message: string, data?: unknown) =>
  JSON.stringify(data === undefined ? { code, message } : { code, message, data });

export function gitProgram(handlers: Record<string, MockHandler> = {}, files = new MemoryFiles()) {
  return mockProgram(
    {
      find_git_repo: () => '/p/.git/',
      find_current_branch: () => gitReply(0, 'Current Branch FOund', { branch: 'main', hasUpstream: true }),
      get_repo_status: () => JSON.stringify([{ 'a.txt': [2, 9] }, { 'n.txt': [8] }]),
      get_repo_branches: () => JSON.stringify({ local_branches: ['main'], remote_branches: ['origin/main'] }),
      get_outgoing_commits: () => gitReply(0, 'success', []),
      get_commit_history: () => JSON.stringify({ commit_logs: [] }),
      git_show: (args) => gitReply(0, 'success', { fileContent: `${args.option}:${args.filePath}` }),
      modify_file_status: () => gitReply(0, 'success'),
      create_commit: () => gitReply(0, 'Success'),
      ...handlers,
    },
    files,
  );
}
