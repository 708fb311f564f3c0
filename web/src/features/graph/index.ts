export { ProjectGraph } from './ProjectGraph';
export { ExtractDialog } from './extract/ExtractDialog';
export type { Analytics } from './extract/analytics';
export type { PageChoice } from './extract/ExtractDialog';
export type { FunctionLike, StepLike } from './extract/proposals';
export { parameterCandidates, planNewFunction, type NewFunctionPlan } from './extract/newFunction';
export { testCaseFileOf } from './testCase';
