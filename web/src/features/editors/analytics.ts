// Where the editors report what the user did. The product-analytics client plugs in here when
// it exists; until then nothing is sent.
export type EditorTracker = (event: string, properties?: Record<string, unknown>) => void;

let tracker: EditorTracker = () => undefined;

export function setEditorTracker(track: EditorTracker): void {
  tracker = track;
}

export const EDITOR_EVENTS = {
  codeEditor: 'interacting_with_code_editor',
  addedFunction: 'added_function',
} as const;

export function track(event: string, properties?: Record<string, unknown>): void {
  tracker(event, properties);
}
