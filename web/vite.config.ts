import { createHash } from 'node:crypto';
import { basename, extname } from 'node:path';
import { defineConfig, type Plugin } from 'vite';

// Every name under /assets carries an 8-hex-digit content stamp. Images, fonts, the style
// sheet and worker scripts are stamped with the first 8 hex digits of the SHA-256 of their
// bytes, so a name can be checked against what it serves; module chunks carry Rollup's own
// content hash, written in hex.
const stamp = (bytes: string | Uint8Array): string => createHash('sha256').update(bytes).digest('hex').slice(0, 8);

const stampedName = (name: string, bytes: string | Uint8Array): string => {
  const extension = extname(name);
  return `assets/${basename(name, extension)}.${stamp(bytes)}${extension}`;
};

const chunkNames = {
  hashCharacters: 'hex',
  entryFileNames: 'assets/[name].[hash:8].js',
  chunkFileNames: 'assets/[name].[hash:8].js',
} as const;

// A worker's entry script is named after its final bytes: renamed once its bundle is written.
function stampWorkerEntries(): Plugin {
  return {
    name: 'kestrafin-stamp-worker-entries',
    generateBundle(_options, bundle) {
      for (const [fileName, output] of Object.entries(bundle)) {
        if (output.type !== 'chunk' || !output.isEntry) continue;
        const renamed = stampedName(`${output.name}.js`, output.code);
        delete bundle[fileName];
        output.fileName = renamed;
        bundle[renamed] = output;
      }
    },
  };
}

// The style sheet is finished (asset addresses filled in, minified) after it got its name:
// stamp it again from its final bytes and rename it where the page and scripts name it.
function restampStyleSheets(): Plugin {
  return {
    name: 'kestrafin-restamp-style-sheets',
    enforce: 'post',
    generateBundle: {
      order: 'post',
      handler(_options, bundle) {
        const renames = new Map<string, string>();
        for (const [fileName, output] of Object.entries(bundle)) {
          if (output.type !== 'asset' || !fileName.endsWith('.css')) continue;
          const original = fileName.replace(/\.[0-9a-f]{8}\.css$/, '.css');
          const renamed = stampedName(original, output.source);
          if (renamed === fileName) continue;
          delete bundle[fileName];
          output.fileName = renamed;
          bundle[renamed] = output;
          renames.set(fileName, renamed);
        }
        if (renames.size === 0) return;
        const rename = (text: string): string => {
          for (const [from, to] of renames) text = text.split(from).join(to);
          return text;
        };
        for (const output of Object.values(bundle)) {
          if (output.type === 'chunk') {
            output.code = rename(output.code);
          } else if (typeof output.source === 'string' && /\.(html|css|js|mjs)$/.test(output.fileName)) {
            output.source = rename(output.source);
          }
        }
      },
    },
  };
}

// The output is packed into the program and served from memory, under a content security
// policy that allows no inline script: keep every script an external module file.
export default defineConfig({
  base: '/',
  plugins: [restampStyleSheets()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: 'safari15',
    rollupOptions: {
      output: {
        ...chunkNames,
        assetFileNames: (asset) => stampedName(asset.name ?? 'asset', asset.source),
      },
      // Libraries written for server rendering mark their modules "use client"; that
      // directive means nothing in a bundle for one page.
      onwarn(warning, warn) {
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return;
        warn(warning);
      },
    },
  },
  worker: {
    format: 'es',
    plugins: () => [stampWorkerEntries()],
    rollupOptions: { output: chunkNames },
  },
});
