// The editors of the project's files: test cases, pages and components, APIs and their
// authorizations, and text.
export { FileEditor, editorKindOf } from './FileEditor';
export type { EditorKind } from './FileEditor';
export { closeEditor, hasUnsavedChanges, savedTextOf, useIsDirty, useSessions } from './sessions';
export { deletePage, followPageMoves, movePage, pageSuffixOf, renamePage } from './pageFiles';
export { projectIndexOf, refreshIndex } from './projectIndex';
export { EDITOR_EVENTS, setEditorTracker } from './analytics';
// The document, toolbar, source view and sealed-value field every editor shares (the data-file
// editors use them too).
export { useEditorDocument, type EditorDocument } from './useEditorDocument';
export { EditorToolbar, type ViewMode } from './EditorToolbar';
export { SourceView } from './SourceView';
export { SecretField } from './SecretField';
export { openAt, openFromGraph } from './reveal';
export { testCasesCsv } from './csvExport';
