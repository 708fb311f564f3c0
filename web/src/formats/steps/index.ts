// The step language: its vocabulary, the catalog of step syntaxes, and the readers and writers of
// test case, page, component and API files (and the authorizations API files use), with the
// project index the reader resolves against.

export * from './tokens';
export {
  Catalog,
  CatalogError,
  SYNTAX_CATEGORIES,
  actionText,
  buildSyntaxPatterns,
  defaultCatalog,
  loadCatalog,
  partPattern,
  syntaxLinePattern,
  CALL_LINE_PATTERN,
  COMMENT_LINE_PATTERN,
} from './catalog';
export type {
  AdvancedFunctionType,
  CatalogData,
  ReturnData,
  StepSyntax,
  SyntaxCategory,
  SyntaxPart,
  TestCaseType,
} from './catalog';
export type * from './model';
export { StepBuildError, buildCall, buildComment, buildStep, variableRef } from './build';
export type { ArgumentInput, BuildOptions, PartInput, ValueInput } from './build';
export {
  BLOCKING_NOTES,
  SaveRefusedError,
  singleLine,
  NOTE_INVALID_PARAMETERS,
  NOTE_INVALID_START,
  NOTE_INVALID_SYNTAX,
  NOTE_MISSING_PARAMETERS,
  apiNotFoundNote,
  assignedVariable,
  elementNotFoundNote,
  functionNotFoundNote,
  numberSteps,
  readStepLine,
  writePart,
  writeStepLine,
} from './stepLine';
export type { FunctionSignature, ReadContext, StepResolver } from './stepLine';
export {
  PRECONDITION_MARKER,
  StepLineCache,
  alignTags,
  blockingNote,
  emptyMetadata,
  readCodeBlock,
  readManualStep,
  readTestCase,
  readTestCaseItem,
  testCaseTypeOf,
  testDataPathOf,
  writeManualStep,
  writeTestCase,
} from './testCase';
export type { TestCaseItem, WriteOptions } from './testCase';
export { rereadTestCase } from './rereading';
export type { TestCaseReading } from './rereading';
export {
  SYNTAX_ERROR_PREFIX,
  emptyElement,
  locatorParamNames,
  pageSteps,
  pageTestCaseType,
  readElementLine,
  readFunctionHeader,
  readPageFile,
  readPageOutline,
  rereadPageFile,
  writeElementLine,
  writeFunctionBlock,
  writeFunctionHeader,
  writePageFile,
} from './page';
export type { FunctionHeader, PageOutline, PageReading } from './page';
export {
  API_AUTH_FILE_KEY,
  API_DEFINITION_KEYS,
  apiAuthFileOf,
  emptyApiDefinition,
  readApiFile,
  withApiAuthFile,
  writeApiFile,
} from './api';
export {
  API_FOLDER,
  API_SUFFIX,
  CUSTOM_FUNCTION_FOLDER,
  PAGE_FOLDER,
  PAGE_SUFFIXES,
  ProjectIndex,
  QUALIFIED_NAME_SEPARATOR,
  indexedKindOf,
  projectFilesOn,
  projectRelativePath,
  qualifiedPathOf,
  splitQualifiedName,
} from './projectIndex';
export type {
  DirEntry,
  FileSystemAccess,
  IndexedApi,
  IndexedFunction,
  IndexedPage,
  ProjectFiles,
} from './projectIndex';
export { UnknownFileFormatError, fileFormatOf, readProjectFile, writeProjectFile } from './files';
export type { ProjectFileModel, StepFileFormat } from './files';
export {
  API_AUTH_FOLDER,
  API_AUTH_SUFFIX,
  AUTH_TYPES,
  authFieldsOf,
  emptyApiAuth,
  isApiAuthPath,
  isStorableSecret,
  readApiAuth,
  sealAuthSecrets,
  unsealedAuthFields,
  withAuthType,
  writeApiAuth,
} from './apiAuth';
export type { ApiAuth, AuthField, AuthType } from './apiAuth';
