import { defineConfig } from 'vitest/config';

// Unit and component tests; components run in happy-dom against the mock transport. The
// contract tests against the real back end have their own configuration.
export default defineConfig({
  test: {
    include: ['src/**/*.test.{ts,tsx}'],
    exclude: ['src/**/*.contract.test.ts', 'node_modules/**'],
    environment: 'node',
    environmentMatchGlobs: [['src/**/*.test.tsx', 'happy-dom']],
    setupFiles: ['src/test/setup.ts'],
    reporters: ['default'],
    // ctest runs these beside the native suites; a component render can take seconds then.
    testTimeout: 30000,
  },
});
