import { defineConfig } from 'vitest/config';

// The back-end wrappers against the real back end (kestrafin-headless; ctest names it in
// KESTRAFIN_HEADLESS).
export default defineConfig({
  test: {
    include: ['src/**/*.contract.test.ts'],
    environment: 'node',
    setupFiles: ['src/test/setup.ts'],
    testTimeout: 30000,
    hookTimeout: 30000,
    reporters: ['default'],
  },
});
