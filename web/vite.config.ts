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
    rollupOptions: {
      // Libraries written for server rendering mark their modules "use client"; that
      // directive means nothing in a bundle for one page.
      onwarn(warning, warn) {
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return;
        warn(warning);
      },
    },
  },
});
