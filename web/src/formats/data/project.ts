// Features, whiteboards and the project's own preferences.
import { DataFileError, isObject, list, readObject, text, textList, writeObject, type JsonObject } from './json';

/** A feature: the label test cases name in their `feature` line, what it is, and its acceptance criteria. */
export interface FeatureFile {
  name: string;
  description: string;
  criteria: string[];
  [other: string]: unknown;
}

export function readFeature(source: string): FeatureFile {
  const file = readObject(source, 'The feature');
  return { ...file, name: text(file.name), description: text(file.description), criteria: textList(file.criteria) };
}

export function writeFeature(file: FeatureFile): string {
  if (file.name.trim() === '') throw new DataFileError('The feature needs a name');
  return writeObject({ ...file, criteria: file.criteria.filter((line) => line.trim() !== '') });
}

/** A whiteboard: notes placed on a plane and the arrows between them. */
export interface WhiteboardNote {
  id: string;
  text: string;
  x: number;
  y: number;
  color: string;
  [other: string]: unknown;
}

export interface WhiteboardLink {
  from: string;
  to: string;
}

export interface WhiteboardFile {
  notes: WhiteboardNote[];
  links: WhiteboardLink[];
  [other: string]: unknown;
}

const number = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

export function readWhiteboard(source: string): WhiteboardFile {
  const file = readObject(source, 'The whiteboard');
  const notes = list(file.notes)
    .filter(isObject)
    .map((entry, index) => ({
      ...entry,
      id: text(entry.id) || `note-${index + 1}`,
      text: text(entry.text),
      x: number(entry.x),
      y: number(entry.y),
      color: text(entry.color) || 'yellow',
    }));
  const ids = new Set(notes.map((note) => note.id));
  // An arrow to a note that is gone is dropped rather than kept dangling.
  const links = list(file.links)
    .filter(isObject)
    .map((entry) => ({ from: text(entry.from), to: text(entry.to) }))
    .filter((link) => ids.has(link.from) && ids.has(link.to));
  return { ...file, notes, links };
}

export function writeWhiteboard(file: WhiteboardFile): string {
  const notes = file.notes.map((note) => ({ ...note, x: Math.round(note.x), y: Math.round(note.y) }));
  return writeObject({ ...file, notes });
}

/** How the recorder and the runner treat this project (shared by everyone who opens it). */
export interface ProjectPreferencesFile {
  browser: string;
  pageLoadTimeout: number;
  /** Locator types in the order the recorder prefers them. */
  locatorPreference: string[];
  webAppPreference: string;
  headless: boolean;
  [other: string]: unknown;
}

export const PROJECT_PREFERENCES_FILE = 'preferences/project.preference.zelt';
export const BROWSERS = ['chrome', 'firefox', 'edge', 'webkit'];
export const LOCATOR_TYPES = ['ID', 'NAME', 'CSS', 'XPATH', 'TEXT', 'TEST_ID'];

export function readProjectPreferences(source: string): ProjectPreferencesFile {
  const file = readObject(source, 'The project preferences');
  const locators = textList(file.locatorPreference).filter((entry) => LOCATOR_TYPES.includes(entry));
  return {
    ...file,
    browser: text(file.browser) || 'chrome',
    pageLoadTimeout:
      typeof file.pageLoadTimeout === 'number' && file.pageLoadTimeout > 0 ? file.pageLoadTimeout : 30000,
    locatorPreference: locators.length > 0 ? locators : [...LOCATOR_TYPES],
    webAppPreference: text(file.webAppPreference),
    headless: file.headless === true,
  };
}

export function writeProjectPreferences(file: ProjectPreferencesFile): string {
  if (!Number.isInteger(file.pageLoadTimeout) || file.pageLoadTimeout <= 0) {
    throw new DataFileError('The page load time-out must be a whole number of milliseconds above 0');
  }
  return writeObject(file as JsonObject);
}
