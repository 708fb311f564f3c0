// The recorder, the browser agent and the vector search tool: their words, standard-input
// lines and output markers, and recorded actions turned into steps and page elements.
export * from './args';
export * from './events';
export * from './markers';
export * from './agentSnapshot';
export * from './vectorIndex';
