// The " > " names under which graph nodes refer to page functions.

/** Suffixes of the files that define functions: pages, components (web and mobile), functions, APIs. */
const FUNCTION_FILE_SUFFIXES = [
  '.mcomponent.zelt',
  '.component.zelt',
  '.mpage.zelt',
  '.page.zelt',
  '.fn.zelt',
  '.api.zelt',
];

/** A page's path below the project's page folder, in the " > " form and without its suffix. */
export function qualifiedPagePath(pathBelowPageFolder: string): string {
  let name = pathBelowPageFolder.replace(/^[/\\]+/, '');
  const suffix = FUNCTION_FILE_SUFFIXES.find((s) => name.endsWith(s));
  if (suffix) name = name.slice(0, -suffix.length);
  return name.split(/[/\\]+/).join(' > ');
}

/** The name stored in a node's `file_path` when it is bound to `functionName` of that page. */
export function qualifiedFunctionName(pathBelowPageFolder: string, functionName: string): string {
  return `${qualifiedPagePath(pathBelowPageFolder)} > ${functionName}`;
}
