// AI generation in the editors: steps for test cases, APIs for API files.
export { AiGenerateItem } from './AiGenerate';
export { generate, type GenerationHost } from './generate';
export { aiTasksFor, type AiTask } from './tasks';
export { ApiAiButton } from './ApiAi';
export { runApiTask, type ApiAiHost } from './apiGenerate';
