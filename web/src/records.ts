// Record shapes of the commands' replies, as the interface reads them. The command table
// (protocol/commands.json) names these types; src/generated/commands.ts imports them.
// Records whose members the interface does not read yet stay open JSON objects.

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };
export type JsonObject = { [key: string]: JsonValue };

export interface MachineInfo {
  mac: string;
  name: string;
}

export interface GitCommandReply {
  code: number;
  message: string;
  data?: JsonValue;
}

export interface FileNode {
  name: string;
  path: string;
  links?: FileNode[];
  [key: string]: JsonValue | FileNode[] | undefined;
}

export type Node = JsonObject;
export type Edge = JsonObject;
export type FunctionNodes = JsonObject;
export type SearchedFunction = JsonObject;
export type PullRequest = JsonObject;
export type GitHubFileDiff = JsonObject;
export type DeviceCloudListReply = JsonObject;
export type KestrafinSessionSnapshot = JsonObject;
export type IssueReportResult = JsonObject;
