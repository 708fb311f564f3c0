// Record shapes of the commands' replies: generated from the protocol table
// (protocol/commands.json) into src/generated/protocol.ts; re-exported here for the
// modules that import them from this file.
export type {
  DeviceCloudListReply,
  Edge,
  FileNode,
  FunctionNodes,
  GitCommandReply,
  GitHubFileDiff,
  IssueReportResult,
  JsonObject,
  JsonValue,
  KestrafinSessionSnapshot,
  MachineInfo,
  Node,
  PullRequest,
  SearchedFunction,
} from './generated/protocol';
