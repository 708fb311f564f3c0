export { ProjectGraph } from './ProjectGraph';
export { ExtractDialog } from './extract/ExtractDialog';
export type { Analytics } from './extract/analytics';
