import { defineConfig } from 'vite';

// The output is packed into the program and served from memory, under a content security
// policy that allows no inline script: keep every script an external module file.
export default defineConfig({
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: 'safari15',
  },
});
