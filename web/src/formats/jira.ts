// Test cases from the issue tracker's cloud REST API (version 3): its field list, the issues of
// a JQL search page by page, their field values in plain form, and the import configuration
// that maps issue fields onto a test case.
import { readConfigObject, testCaseKind, type TestCaseKind, textsOver, writeConfigObject } from './importConfig';
import { emptyMetadata } from './steps';
import type { ManualStep, TestCaseFile } from './steps';

export const PAGE_SIZE = 100;

export interface TrackerResponse {
  status: number;
  body: string;
}

export type TrackerGet = (url: string, headers: Record<string, string>) => Promise<TrackerResponse>;

export interface TrackerAccount {
  /** The cloud site, e.g. "https://acme.atlassian.net". */
  site: string;
  email: string;
  apiToken: string;
}

export interface TrackerField {
  id: string;
  key: string;
  name: string;
  custom: boolean;
}

export type TrackerIssue = { id: string; key: string; fields: Record<string, unknown> } & Record<string, unknown>;

export function trackerHeaders(account: TrackerAccount): Record<string, string> {
  const credential = `${account.email}:${account.apiToken}`;
  const bytes = new TextEncoder().encode(credential);
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return { Authorization: `Basic ${btoa(binary)}`, 'Content-Type': 'application/json' };
}

function siteUrl(site: string, path: string, query?: Record<string, string>): string {
  const url = new URL(path, site.endsWith('/') ? site : `${site}/`);
  for (const [key, value] of Object.entries(query ?? {})) url.searchParams.set(key, value);
  return url.toString();
}

async function getJson(get: TrackerGet, url: string, account: TrackerAccount): Promise<unknown> {
  const response = await get(url, trackerHeaders(account));
  if (response.status !== 200) throw new Error(`HTTP error! Status: ${response.status}`);
  try {
    return JSON.parse(response.body);
  } catch {
    throw new Error('The issue tracker sent an answer that is not JSON.');
  }
}

export async function fetchFields(get: TrackerGet, account: TrackerAccount): Promise<TrackerField[]> {
  const data = await getJson(get, siteUrl(account.site, '/rest/api/3/field'), account);
  if (!Array.isArray(data)) return [];
  return data
    .filter((entry): entry is Record<string, unknown> => typeof entry === 'object' && entry !== null)
    .map((entry) => ({
      id: String(entry.id ?? ''),
      key: String(entry.key ?? entry.id ?? ''),
      name: String(entry.name ?? ''),
      custom: entry.custom === true,
    }));
}

/** Every issue the query finds, asked for a hundred at a time while more remain. */
export async function fetchIssues(
  get: TrackerGet,
  account: TrackerAccount,
  jql: string,
  fields: readonly string[],
  onPage?: (loaded: number, total: number) => void,
): Promise<TrackerIssue[]> {
  const issues: TrackerIssue[] = [];
  let startAt = 0;
  let total = 0;
  do {
    const url = siteUrl(account.site, '/rest/api/3/search', {
      jql,
      fields: fields.join(','),
      fieldsByKeys: 'true',
      maxResults: String(PAGE_SIZE),
      startAt: String(startAt),
    });
    const page = (await getJson(get, url, account)) as { issues?: unknown; total?: unknown } | null;
    const found = Array.isArray(page?.issues) ? (page.issues as TrackerIssue[]) : [];
    issues.push(...found);
    total = typeof page?.total === 'number' ? page.total : 0;
    startAt += PAGE_SIZE;
    onPage?.(issues.length, total);
  } while (startAt < total);
  return issues;
}

/** The message the import shows for a failed field list. */
export function fieldsErrorText(error: unknown): string {
  return error instanceof Error ? `Error fetching fields: ${error.message}` : 'An unknown error occurred';
}

function isRichText(value: unknown): value is { type: string; content?: unknown[] } {
  return typeof value === 'object' && value !== null && (value as { type?: unknown }).type === 'doc';
}

/** The texts of a rich-text document, depth first. */
export function richTextLines(node: unknown): string[] {
  if (typeof node !== 'object' || node === null) return [];
  const { text, content } = node as { text?: unknown; content?: unknown };
  const here = typeof text === 'string' ? [text] : [];
  const below = Array.isArray(content) ? content.flatMap(richTextLines) : [];
  return [...here, ...below];
}

/** A field's value as the import uses it: rich text as its texts, priority as its id. */
export function fieldValue(key: string, value: unknown): unknown {
  if (isRichText(value)) return richTextLines(value);
  if (key === 'priority' && typeof value === 'object' && value !== null) return (value as { id?: unknown }).id;
  return value;
}

// ---- Import configuration (".jira.import.zelt", in the project's "jira-config" folder) ----

export const JIRA_CONFIG_FOLDER = 'jira-config';
export const JIRA_CONFIG_SUFFIX = '.jira.import.zelt';

/** Which issue field fills which part of the test case. Empty: not filled. */
export interface JiraFieldMapping {
  summary: string;
  description: string;
  steps: string;
  tags: string;
  priority: string;
  feature: string;
}

export interface JiraImportConfig {
  site: string;
  email: string;
  /** The API token as sealed by the back end's secret encryption; never the clear text. */
  apiToken: string;
  jql: string;
  /** The folder below "test" that receives the test cases. */
  targetFolder: string;
  testCaseType: TestCaseKind;
  mapping: JiraFieldMapping;
}

export function defaultJiraConfig(): JiraImportConfig {
  return {
    site: '',
    email: '',
    apiToken: '',
    jql: '',
    targetFolder: 'imported',
    testCaseType: 'web',
    mapping: {
      summary: 'summary',
      description: 'description',
      steps: '',
      tags: 'labels',
      priority: 'priority',
      feature: '',
    },
  };
}

export function readJiraConfig(text: string): JiraImportConfig {
  const given = readConfigObject(text);
  const base = defaultJiraConfig();
  return {
    ...textsOver(base, given),
    testCaseType: testCaseKind(given.testCaseType),
    mapping: textsOver(base.mapping, given.mapping),
  };
}

export const writeJiraConfig = (config: JiraImportConfig): string => writeConfigObject(config);

/** The issue fields the search must return for this mapping. */
export function mappedFields(mapping: JiraFieldMapping): string[] {
  return [...new Set(Object.values(mapping).filter((key) => key !== ''))];
}

function texts(value: unknown): string[] {
  if (value === null || value === undefined) return [];
  if (Array.isArray(value)) return value.flatMap(texts);
  if (typeof value === 'object') {
    const named = (value as { name?: unknown; value?: unknown }).name ?? (value as { value?: unknown }).value;
    return typeof named === 'string' ? [named] : [];
  }
  return [String(value)];
}

/** One issue as a test case: metadata from the mapped fields, manual steps from the steps field. */
export function issueToTestCase(issue: TrackerIssue, config: JiraImportConfig): TestCaseFile {
  const value = (key: string) => (key === '' ? undefined : fieldValue(key, issue.fields?.[key]));
  const { mapping } = config;
  const metadata = emptyMetadata();
  metadata.summary = texts(value(mapping.summary)).join(' ') || issue.key;
  metadata.tags = texts(value(mapping.tags)).map((tag) => tag.replace(/\s+/g, '_'));
  metadata.feature = texts(value(mapping.feature)).join(' ');
  metadata.testCaseId = issue.key;
  metadata.ticketUrl = siteUrl(config.site, `/browse/${encodeURIComponent(issue.key)}`);
  metadata.importSource = 'jira';
  const priority = Number(texts(value(mapping.priority))[0]);
  metadata.priority = Number.isFinite(priority) && priority >= 0 ? priority : null;
  const description = texts(value(mapping.description));
  const steps = mapping.steps === '' ? [] : texts(value(mapping.steps));
  const manualSteps: ManualStep[] = (steps.length > 0 ? steps : description)
    .map((line) => line.trim())
    .filter((line) => line !== '')
    .map((action) => ({ action }));
  return { metadata, manualSteps, steps: [] };
}
