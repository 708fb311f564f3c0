// What the importers need of the program and the outside services; the real host is below,
// tests hand in their own.
import * as files from '../../backend/files';
import * as imports from '../../backend/imports';
import type { TrackedEvent } from '../../formats/analytics';
import type { DesignGet } from '../../formats/figma';
import type { TrackerGet } from '../../formats/jira';
import { productAnalytics } from '../../services/analytics';
import { interfaceConfig } from '../../services/config';
import { askAi, service } from '../../services/outside';
import type { Connection } from '../../services/serviceCalls';
import type { JiraAiHost } from './JiraAiGeneration';

export interface ImportHost {
  trackerGet: TrackerGet;
  seal(secret: string): Promise<string>;
  unseal(sealed: string): Promise<string>;
  saveCsvFile(content: string, isSample: boolean): Promise<string>;
  exists(path: string): Promise<boolean>;
  readText(path: string): Promise<string>;
  writeText(path: string, text: string): Promise<void>;
  createFolder(path: string): Promise<void>;
  chooseCsvFile(): Promise<string | null>;
  designApiUrl: string;
  designGet: DesignGet;
  designConnections(): Promise<Connection[]>;
  track(event: TrackedEvent, properties?: Record<string, unknown>): void;
}

async function pageGet(url: string, headers: Record<string, string>) {
  const answer = await window.fetch(url, { headers });
  return { status: answer.status, body: await answer.text() };
}

export function shellImportHost(): ImportHost {
  return {
    trackerGet: imports.trackerGet,
    seal: imports.sealSecret,
    unseal: imports.openSecret,
    saveCsvFile: imports.saveCsvFile,
    exists: (path) => files.exists(path).catch(() => false),
    readText: files.readText,
    writeText: files.writeText,
    createFolder: files.createFolder,
    chooseCsvFile: () => files.chooseFile('Choose the CSV file', '', [{ name: 'CSV', extensions: ['csv'] }]),
    designApiUrl: interfaceConfig.figmaApiUrl,
    designGet: pageGet,
    designConnections: () => service.connections('Figma'),
    track: (event, properties) => productAnalytics.track(event, properties),
  };
}

/** The issue-tracker AI generation: the web service's helpers, the AI service and the project's files. */
export function shellJiraAiHost(files: ImportHost): JiraAiHost {
  return {
    exists: files.exists,
    writeText: files.writeText,
    createFolder: files.createFolder,
    trackerConnections: () => service.jiraAiConfiguration(),
    trackerIssue: (request) => service.jiraAiIssue(request),
    trackerAttachments: (request) => service.jiraAiAttachments(request),
    askAi,
    createAiLog: (projectId, stage, credits) => service.createAiLog(projectId, stage, credits),
    track: files.track,
  };
}
