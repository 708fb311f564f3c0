export * from './args';
export * from './autoheal';
export * from './install';
export * from './jsonValue';
export * from './outputLines';
export * from './results';
export * from './suites';
export * from './setup';
