// The project index the editors read their files against (which pages, elements, functions and
// APIs exist), built once per project and read again where a saved file changed it.
import { useEffect, useState } from 'react';
import * as files from '../../backend/files';
import { ProjectIndex, projectFilesOn, projectRelativePath } from '../../formats/steps';

const indexes = new Map<string, Promise<ProjectIndex>>();
const listeners = new Set<() => void>();

function build(projectPath: string): Promise<ProjectIndex> {
  let index = indexes.get(projectPath);
  if (!index) {
    index = ProjectIndex.build(
      projectFilesOn(projectPath, { readDir: files.listFolder, readTextFile: files.readText }),
    );
    indexes.set(projectPath, index);
  }
  return index;
}

/** The project's index, built on first use. */
export function projectIndexOf(projectPath: string): Promise<ProjectIndex> {
  return build(projectPath);
}

/** Reads changed files of the project again (after a save, rename or delete). */
export async function refreshIndex(projectPath: string, paths: readonly string[]): Promise<void> {
  const index = indexes.get(projectPath);
  if (!index) return;
  await (await index).refreshChanged(paths, projectPath);
  listeners.forEach((listener) => listener());
}

/** Forgets every index: the next editor builds its project's again. */
export function resetIndexes(): void {
  indexes.clear();
}

/** The project's index once it is built; undefined while it is read (or when it cannot be). */
export function useProjectIndex(projectPath: string): { index?: ProjectIndex; version: number } {
  const [index, setIndex] = useState<ProjectIndex>();
  const [version, setVersion] = useState(0);
  useEffect(() => {
    let live = true;
    build(projectPath).then(
      (built) => live && setIndex(built),
      () => undefined, // without an index the files are read without checking names
    );
    const listener = () => setVersion((v) => v + 1);
    listeners.add(listener);
    return () => {
      live = false;
      listeners.delete(listener);
    };
  }, [projectPath]);
  return { index, version };
}

export function relativeToProject(projectPath: string, path: string): string {
  return projectRelativePath(projectPath, path) ?? path;
}
