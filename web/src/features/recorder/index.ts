// The web and mobile recorders and the agent sessions.
export { AgentPanel } from './AgentPanel';
export { MobileRecorderPanel } from './MobileRecorderPanel';
export { RecordButton } from './RecordButton';
export { RecorderPanel } from './RecorderPanel';
export { installRecorderHost, pickPageElement, recorderStore, useRecorder } from './store';
export { shellRecorderHost } from './shellHost';
export type { RecorderHost } from './host';
