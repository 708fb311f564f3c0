// Which folder of web/src may import which. The layers, bottom up:
//   shell/     the transport and the shell's modules (nothing of ours above it)
//   formats/   pure logic: no calls at all
//   backend/   typed back-end wrappers (shell, formats)
//   services/  outside traffic and local files (backend, shell, formats)
//   ui/        shared primitives (formats only)
//   features/  one folder per feature; never the shell itself, and another feature only
//              through its index.ts
//   test/      fixtures for tests (anything); test files themselves may import anything
// main.tsx, App.tsx and extensions.tsx (where features plug in) compose everything.
import path from 'node:path';

const LAYERS = ['shell', 'formats', 'backend', 'services', 'ui', 'features', 'test', 'generated'];
const ALLOWED = {
  shell: ['shell', 'generated'],
  formats: ['formats'],
  backend: ['backend', 'shell', 'formats', 'generated'],
  services: ['services', 'backend', 'shell', 'formats'],
  ui: ['ui', 'formats'],
  features: ['features', 'backend', 'services', 'formats', 'ui'],
  generated: [],
};
// Type-only record shapes shared by both sides of the command table.
const SHARED_FILES = new Set(['records.ts']);

/** The folder of web/src a file lies in ('' for the root files), and the rest of its path. */
function place(file) {
  const at = file.replace(/\\/g, '/').lastIndexOf('/src/');
  if (at < 0) return null;
  const rest = file.replace(/\\/g, '/').slice(at + 5);
  const [top, ...inner] = rest.split('/');
  return LAYERS.includes(top) ? { layer: top, inner } : { layer: '', inner: [top] };
}

function resolveTarget(importer, source) {
  if (!source.startsWith('.')) return null;
  return place(path.posix.join(path.posix.dirname(importer.replace(/\\/g, '/')), source));
}

function problem(from, to) {
  if (from.layer === '' || from.layer === 'test' || to.layer === '') {
    return to.layer === '' && !SHARED_FILES.has(to.inner.join('/').replace(/(\.ts)?$/, '.ts')) && from.layer !== ''
      ? 'only main.tsx, App.tsx and extensions.tsx compose the layers; import from a layer folder instead'
      : null;
  }
  if (!ALLOWED[from.layer]?.includes(to.layer)) {
    if (from.layer === 'features' && to.layer === 'shell') {
      return 'features never call the shell directly: go through backend/ or services/';
    }
    return `${from.layer}/ may not import ${to.layer}/`;
  }
  if (from.layer === 'features' && to.layer === 'features') {
    const [ownFeature] = from.inner;
    const [feature, ...rest] = to.inner;
    const entry = rest.length === 0 || (rest.length === 1 && /^index(\.tsx?)?$/.test(rest[0]));
    if (feature !== ownFeature && !entry) return `import features/${feature} through its index.ts`;
  }
  return null;
}

export const layerRule = {
  meta: {
    type: 'problem',
    docs: { description: 'keep the folders of web/src in their layers' },
    schema: [],
  },
  create(context) {
    const from = place(context.filename);
    // Tests and benchmarks may reach into any layer to set up what they check.
    if (!from || /\.(test|testdata|bench)\.tsx?$/.test(context.filename)) return {};
    const check = (node) => {
      if (!node.source || typeof node.source.value !== 'string') return;
      const to = resolveTarget(context.filename, node.source.value);
      const message = to && problem(from, to);
      if (message) context.report({ node: node.source, message });
    };
    return {
      ImportDeclaration: check,
      ExportNamedDeclaration: check,
      ExportAllDeclaration: check,
      ImportExpression: check,
    };
  },
};
