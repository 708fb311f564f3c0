// Reading other project files these screens show beside the open one (the environment names
// for constants and secrets), again whenever the project folder changes.
import { useEffect, useState } from 'react';
import * as files from '../../backend/files';
import { ENVIRONMENT_FILE, readEnvironments } from '../../formats/data';
import { useWorkspace } from '../workspace';

export function projectFile(projectPath: string, relative: string): string {
  return `${projectPath.replace(/[\\/]+$/, '')}/${relative}`;
}

/** The names of the project's environments; [] while unknown or when the file is missing or unreadable. */
export function useEnvironmentNames(projectPath: string): string[] {
  const tick = useWorkspace((state) => state.changeTick);
  const [names, setNames] = useState<string[]>([]);
  useEffect(() => {
    let live = true;
    const file = projectFile(projectPath, ENVIRONMENT_FILE);
    files
      .exists(file)
      .then((found) => (found ? files.readText(file) : ''))
      .then((text) => readEnvironments(text).environments.map((environment) => environment.name))
      .catch(() => [])
      .then((found) => {
        if (live) setNames(found.filter((name) => name !== ''));
      });
    return () => {
      live = false;
    };
  }, [projectPath, tick]);
  return names;
}
