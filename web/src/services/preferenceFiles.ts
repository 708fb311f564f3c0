// The preference files in the application data folder; the back end reads the user file too.
import * as files from '../backend/files';
import {
  PREFERENCES_FOLDER,
  USER_PREFERENCE_FILE,
  parseProjectPreferences,
  parseUserPreferences,
  projectPreferenceFileName,
  serializeUserPreferences,
  type ProjectPreferences,
  type UserPreferences,
} from '../formats/preferences';
import { makeFileReplacer } from '../formats/fileReplace';

async function preferencesFolder(): Promise<string> {
  return files.joinPath(await files.appDataFolder(), PREFERENCES_FOLDER);
}

// Preference files are replaced whole (see formats/fileReplace.ts): the back end reads them too.
const replaceFile = makeFileReplacer({
  write: files.writeText,
  rename: files.renameFile,
  remove: files.removeFile,
});

async function readIfPresent(file: string): Promise<string | null> {
  return (await files.exists(file)) ? files.readText(file) : null;
}

/** Reads the user preferences, writing the defaults (and the folder) when the file is missing. */
export async function loadUserPreferences(): Promise<UserPreferences> {
  const folder = await preferencesFolder();
  const file = await files.joinPath(folder, USER_PREFERENCE_FILE);
  const text = await readIfPresent(file);
  const preferences = parseUserPreferences(text);
  if (text === null) await saveUserPreferences(preferences);
  return preferences;
}

export async function saveUserPreferences(preferences: UserPreferences): Promise<void> {
  const folder = await preferencesFolder();
  await files.createFolder(folder);
  await replaceFile(await files.joinPath(folder, USER_PREFERENCE_FILE), serializeUserPreferences(preferences));
}

export async function loadProjectPreferences(projectPath: string): Promise<ProjectPreferences> {
  const file = await files.joinPath(await preferencesFolder(), projectPreferenceFileName(projectPath));
  return parseProjectPreferences(await readIfPresent(file));
}

export async function saveProjectPreferences(projectPath: string, preferences: ProjectPreferences): Promise<void> {
  const folder = await preferencesFolder();
  await files.createFolder(folder);
  await replaceFile(
    await files.joinPath(folder, projectPreferenceFileName(projectPath)),
    JSON.stringify(preferences, null, 4),
  );
}
