// Where the feature reports what the user did. The real client is handed in by the host; until
// then nothing is sent.
export interface Analytics {
  track(event: string, props?: Record<string, unknown>): void;
}

export const noAnalytics: Analytics = { track: () => undefined };

export const EXTRACT_EVENTS = {
  opened: 'extract_function_clicked',
  saved: 'save_functions_in_extract_modal_clicked',
} as const;
