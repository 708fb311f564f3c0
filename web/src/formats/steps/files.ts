// One entry for every file kind of the step language: which format a path has, reading it in
// its project's context, and writing it back.

import { defaultCatalog, type Catalog } from './catalog';
import { readApiFile, writeApiFile } from './api';
import type { ApiFile, PageFile, TestCaseFile } from './model';
import { pageTestCaseType, readPageFile, writePageFile } from './page';
import { PAGE_FOLDER, PAGE_SUFFIXES, qualifiedPathOf, type ProjectIndex } from './projectIndex';
import { readTestCase, testCaseTypeOf, writeTestCase } from './testCase';

export type StepFileFormat = 'testCase' | 'page' | 'api';

export type ProjectFileModel =
  { format: 'testCase'; testCase: TestCaseFile } | { format: 'page'; page: PageFile } | { format: 'api'; api: ApiFile };

/** The format of a file by its name, or undefined for files the step language does not cover. */
export function fileFormatOf(path: string): StepFileFormat | undefined {
  const lower = path.toLowerCase();
  if (lower.endsWith('.tc.zelt')) return 'testCase';
  if (lower.endsWith('.api.zelt')) return 'api';
  // Custom functions and hooks are written as page functions (hooks: BeforeAll, BeforeEach, AfterEach, AfterAll).
  if (PAGE_SUFFIXES.some((suffix) => lower.endsWith(suffix)) || /\.(fn|hook)\.zelt$/.test(lower)) return 'page';
  return undefined;
}

export class UnknownFileFormatError extends Error {}

/**
 * Reads a file of the project. `path` is relative to the project folder ("page/auth/Login.page.zelt");
 * it decides the format, the test case type and, for pages, the page bare element names refer to.
 */
export function readProjectFile(
  path: string,
  text: string,
  index?: ProjectIndex,
  catalog: Catalog = defaultCatalog,
): ProjectFileModel {
  const format = fileFormatOf(path);
  switch (format) {
    case 'testCase':
      return { format, testCase: readTestCase(text, { testCaseType: testCaseTypeOf(path), resolver: index, catalog }) };
    case 'api':
      return { format, api: readApiFile(text) };
    case 'page': {
      const currentPage = path.startsWith(`${PAGE_FOLDER}/`)
        ? qualifiedPathOf(path, PAGE_FOLDER, PAGE_SUFFIXES)
        : undefined;
      return {
        format,
        page: readPageFile(text, { testCaseType: pageTestCaseType(path), resolver: index, catalog, currentPage }),
      };
    }
    default:
      throw new UnknownFileFormatError(`Not a test case, page, component or API file: ${path}`);
  }
}

export function writeProjectFile(path: string, model: ProjectFileModel, catalog: Catalog = defaultCatalog): string {
  switch (model.format) {
    case 'testCase':
      return writeTestCase(model.testCase, { testCaseType: testCaseTypeOf(path), catalog });
    case 'page':
      return writePageFile(model.page, catalog);
    case 'api':
      return writeApiFile(model.api);
  }
}
