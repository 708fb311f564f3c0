// Pages and components: the elements as a table, the functions with their steps. Saving keeps
// the node graph right for functions that were renamed, deleted or given new parameters.
import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { errorText } from '../../backend/errors';
import {
  emptyElement,
  locatorParamNames,
  pageTestCaseType,
  readPageFile,
  readPageOutline,
  rereadPageFile,
  writePageFile,
  type FunctionParam,
  type PageElement,
  type PageFile,
  type PageFunction,
  type PageReading,
  type ProjectIndex,
  type ReadContext,
} from '../../formats/steps';
import { Modal, notify } from '../../ui';
import { EDITOR_EVENTS, track } from './analytics';
import { EditorToolbar, type ViewMode } from './EditorToolbar';
import { functionChanges, pagePathOf, withRename } from './graphPlan';
import { syncFunctionChanges } from './graphSync';
import { autohealFolderOf, deletePage, pageNameOf, pageNameProblem, pageSuffixOf, renamePage } from './pageFiles';
import * as files from '../../backend/files';
import { readHealedElements, type HealedElement } from './autohealView';
import { useReveals } from './reveal';
import { useSessions } from './sessions';
import { SourceView } from './SourceView';
import { StepList } from './StepList';
import type { LineReveal } from './reveal';
import type { EditorDocument } from './useEditorDocument';

const LOCATOR_TYPES = ['CSS', 'XPATH', 'text', 'accessibilityId', 'id', 'name', 'role', 'className'];
const ELEMENT_TYPES = ['', 'Section', 'Button', 'Input', 'Check Box', 'Radio Button', 'Switch', 'Link', 'Text', 'Nav'];

/**
 * Bare element names in a page refer to the page's own elements as they are in the editor, not
 * as they were last saved (which is what the project index knows).
 */
/** The names of the page's own elements (those without an error), one a line. */
function ownElementNames(text: string): string {
  return readPageOutline(text)
    .elements.filter((e) => e.error === undefined)
    .map((e) => e.name)
    .join('\n');
}

function withOwnElements(context: ReadContext, names: string): ReadContext {
  const resolver = context.resolver;
  if (!resolver) return context;
  const own = new Set(names.split('\n'));
  return {
    ...context,
    resolver: {
      findFunction: (name, type, testCaseType) => resolver.findFunction(name, type, testCaseType),
      hasApi: (name) => resolver.hasApi(name),
      hasElement: (name, currentPage) =>
        (!name.includes(' > ') && own.has(name)) || resolver.hasElement(name, currentPage),
    },
  };
}

/** Function renames made in an editor since its last save, by file. */
const pendingRenames = new Map<string, Record<string, string>>();

function paramsText(params: readonly FunctionParam[]): string {
  return params.map((p) => (p.type ? `${p.name}:${p.type}` : p.name)).join(', ');
}

function paramsOf(text: string): FunctionParam[] {
  return text
    .split(',')
    .map((item) => item.trim())
    .filter(Boolean)
    .map((item) => {
      const colon = item.indexOf(':');
      return colon < 0
        ? { name: item, type: 'text' }
        : { name: item.slice(0, colon).trim(), type: item.slice(colon + 1).trim() };
    });
}

export function PageEditor({
  projectPath,
  path,
  absolutePath,
  doc,
  index,
  indexVersion,
  onMoved,
  reveal,
  barItems,
}: {
  projectPath: string;
  /** Relative to the project. */
  path: string;
  absolutePath: string;
  doc: EditorDocument;
  index?: ProjectIndex;
  indexVersion: number;
  reveal?: LineReveal;
  onMoved?: (from: string, to: string | null) => void;
  barItems?: ReactNode;
}) {
  const [mode, setMode] = useState<ViewMode>('list');
  useEffect(() => {
    if (reveal) setMode('source');
  }, [reveal?.line]); // eslint-disable-line react-hooks/exhaustive-deps
  const [dialog, setDialog] = useState<'rename' | 'delete' | null>(null);
  const testCaseType = pageTestCaseType(path);
  // Custom-function files share this editor; only files below "page" are pages of the graph.
  const isPage = pageSuffixOf(path) !== '' && path.startsWith('page/');
  const pagePath = pagePathOf(path);
  const base: ReadContext = useMemo(
    () => ({ testCaseType, resolver: index, currentPage: pagePath }),
    // The index changes in place; its version says when.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [testCaseType, index, indexVersion, pagePath],
  );
  // Read again on every change: only the functions whose text changed are read, so the others
  // keep their records and their rows are not drawn again. The context stays the same while the
  // page's own element names do.
  const ownNames = useMemo(() => ownElementNames(doc.text), [doc.text]);
  const context = useMemo(() => withOwnElements(base, ownNames), [base, ownNames]);
  const reading = useRef<PageReading>();
  const page = useMemo(
    () => (reading.current = rereadPageFile(reading.current, doc.text, context)).page,
    [doc.text, context],
  );
  const headers = reading.current?.headers;
  // What the steps of every function are read against; the same while no function header changes.
  const functionsContext = useMemo(
    () => ({ ...context, localFunctions: page.functions }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [context, headers],
  );
  const change = (next: PageFile, key?: string) => doc.change(() => writePageFile(next), key);
  const setElement = (i: number, element: PageElement, key: string) =>
    change({ ...page, elements: page.elements.map((e, j) => (j === i ? element : e)) }, `el:${i}:${key}`);
  const setFunction = (i: number, fn: PageFunction, key?: string) =>
    change({ ...page, functions: page.functions.map((f, j) => (j === i ? fn : f)) }, key && `fn:${i}:${key}`);

  // The cards get actions that stay the same, so a card whose function did not change is not drawn again.
  const latest = useRef<FunctionCardActions>({ change: () => undefined, remove: () => undefined });
  latest.current = {
    change: (i, next, key) => {
      const fn = page.functions[i];
      if (next.name !== fn.name) {
        pendingRenames.set(absolutePath, withRename(pendingRenames.get(absolutePath) ?? {}, fn.name, next.name));
      }
      setFunction(i, next, key);
    },
    remove: (i) => change({ ...page, functions: page.functions.filter((_, j) => j !== i) }),
  };
  const cardActions = useMemo<FunctionCardActions>(
    () => ({
      change: (i, next, key) => latest.current.change(i, next, key),
      remove: (i) => latest.current.remove(i),
    }),
    [],
  );

  // The runner's self-healing data for this page, shown beside the elements it healed.
  const [healed, setHealed] = useState<Map<string, HealedElement>>(new Map());
  useEffect(() => {
    let live = true;
    const snaps = `${autohealFolderOf(absolutePath)}/qv__snaps.json`;
    files
      .readText(snaps)
      .then((text) => live && setHealed(readHealedElements(text)))
      .catch(() => live && setHealed(new Map()));
    return () => {
      live = false;
    };
  }, [absolutePath]);

  // A function asked for from elsewhere (the node graph) is scrolled to and marked.
  const wanted = useReveals((state) => state.targets[absolutePath]);
  const [revealed, setRevealed] = useState<string | null>(null);
  useEffect(() => {
    if (!wanted || !('function' in wanted)) return;
    useReveals.getState().take(absolutePath);
    setMode('list');
    setRevealed(wanted.function);
    requestAnimationFrame(() => {
      const card = document.querySelector<HTMLElement>(
        `[data-editor-root="${CSS.escape(absolutePath)}"] [data-function="${CSS.escape(wanted.function)}"]`,
      );
      card?.scrollIntoView({ block: 'start' });
      card?.querySelector<HTMLInputElement>('input.fn-name')?.focus();
    });
  }, [wanted, absolutePath]);

  const save = async () => {
    const before = useSessions.getState().sessions[absolutePath]?.savedText ?? doc.text;
    const saved = await doc.save((text) => writePageFile(readPageFile(text, base), undefined, { validate: true }));
    if (!saved) return;
    const after = useSessions.getState().sessions[absolutePath]?.savedText ?? '';
    const changes = functionChanges(
      readPageOutline(before).functions,
      readPageOutline(after).functions,
      pendingRenames.get(absolutePath),
    );
    pendingRenames.delete(absolutePath);
    if (!isPage) return;
    syncFunctionChanges(projectPath, pagePath, changes).catch((error) =>
      notify(`Saved, but the node graph was not updated: ${errorText(error)}`),
    );
  };

  const kind = path.toLowerCase().includes('component') ? 'Component' : 'Page';
  return (
    <div className="file-editor page-editor" data-editor="page">
      <EditorToolbar
        title={`${testCaseType === 'mobile' ? 'Mobile ' : ''}${kind}`}
        doc={doc}
        mode={mode}
        onMode={setMode}
        onSave={() => void save()}
        viewLabels={{ list: 'Elements & functions', source: 'Source' }}
        barItems={barItems}
      >
        {isPage && (
          <>
            <button onClick={() => setDialog('rename')}>Rename…</button>
            <button className="danger" onClick={() => setDialog('delete')}>
              Delete…
            </button>
          </>
        )}
      </EditorToolbar>
      {mode === 'source' ? (
        <SourceView
          text={doc.text}
          onChange={(text) => doc.edit(text, 'source')}
          label="Page source"
          revealLine={reveal?.line}
          onRevealed={reveal?.done}
        />
      ) : (
        <div className="editor-scroll">
          <label className="summary-field">
            <span className="muted">Summary </span>
            <input value={page.summary} onChange={(e) => change({ ...page, summary: e.target.value }, 'summary')} />
          </label>
          <h3 className="editor-heading">Elements ({page.elements.length})</h3>
          <ElementsTable
            elements={page.elements}
            healed={healed}
            onChange={setElement}
            onReplace={(elements) => change({ ...page, elements })}
          />
          <h3 className="editor-heading">Functions ({page.functions.length})</h3>
          {page.functions.map((fn, i) => (
            <FunctionCard
              key={i}
              index={i}
              fn={fn}
              revealed={fn.name === revealed}
              context={functionsContext}
              actions={cardActions}
            />
          ))}
          <button
            onClick={() => {
              track(EDITOR_EVENTS.addedFunction, { kind });
              change({
                ...page,
                functions: [
                  ...page.functions,
                  { name: `newFunction${page.functions.length + 1}`, params: [], steps: [] },
                ],
              });
            }}
          >
            + Function
          </button>
        </div>
      )}
      {dialog === 'rename' && (
        <RenameDialog
          current={pageNameOf(absolutePath)}
          onClose={() => setDialog(null)}
          onRename={async (name) => {
            if (doc.dirty) await save();
            const target = await renamePage(projectPath, absolutePath, name);
            setDialog(null);
            onMoved?.(absolutePath, target);
          }}
        />
      )}
      {dialog === 'delete' && (
        <Modal title={`Delete ${pageNameOf(absolutePath)}?`} onClose={() => setDialog(null)}>
          <p>The file and its self-healing data are removed; steps bound to its functions are unbound.</p>
          <div className="dialog-buttons">
            <button onClick={() => setDialog(null)}>Cancel</button>
            <button
              className="danger"
              onClick={() =>
                deletePage(projectPath, absolutePath).then(
                  () => {
                    setDialog(null);
                    onMoved?.(absolutePath, null);
                  },
                  (error) => notify(errorText(error)),
                )
              }
            >
              Delete
            </button>
          </div>
        </Modal>
      )}
    </div>
  );
}

function RenameDialog({
  current,
  onClose,
  onRename,
}: {
  current: string;
  onClose: () => void;
  onRename: (name: string) => Promise<void>;
}) {
  const [name, setName] = useState(current);
  const [error, setError] = useState('');
  const submit = () => {
    const problem = pageNameProblem(name);
    if (problem) return setError(problem);
    onRename(name.trim()).catch((failure) => setError(errorText(failure)));
  };
  return (
    <Modal title="Rename page" onClose={onClose}>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <input aria-label="New name" value={name} onChange={(e) => setName(e.target.value)} />
        {error && (
          <p className="error" role="alert">
            {error}
          </p>
        )}
        <div className="dialog-buttons">
          <button type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="primary">
            Rename
          </button>
        </div>
      </form>
    </Modal>
  );
}

/** What the runner healed an element with, and the way to keep it. */
function HealedNote({
  healed,
  current,
  onUse,
}: {
  healed: HealedElement;
  current: PageElement;
  onUse: (locatorType: string | undefined, locator: string) => void;
}) {
  const differs = healed.locator !== undefined && healed.locator !== current.locator;
  return (
    <div className="healed-note" data-healed title={healed.detail}>
      <span className="chip chip-healed">healed</span>
      {healed.locator && (
        <span className="muted">
          {' '}
          {healed.locatorType ? `${healed.locatorType}: ` : ''}
          {healed.locator}
        </span>
      )}
      {differs && (
        <button className="link" onClick={() => onUse(healed.locatorType, healed.locator!)}>
          Use
        </button>
      )}
    </div>
  );
}

function ElementsTable({
  elements,
  healed,
  onChange,
  onReplace,
}: {
  elements: PageElement[];
  healed: Map<string, HealedElement>;
  onChange: (index: number, element: PageElement, key: string) => void;
  onReplace: (elements: PageElement[]) => void;
}) {
  const cell = (i: number, element: PageElement, key: 'name' | 'locator') => (
    <input
      aria-label={`${key} of ${element.name || 'element'}`}
      value={element[key]}
      onChange={(e) => onChange(i, { ...element, [key]: e.target.value }, key)}
    />
  );
  const select = (i: number, element: PageElement, key: 'locatorType' | 'elementType', options: string[]) => (
    <select value={element[key]} onChange={(e) => onChange(i, { ...element, [key]: e.target.value }, key)}>
      {(options.includes(element[key]) ? options : [element[key], ...options]).map((option) => (
        <option key={option} value={option}>
          {option || '—'}
        </option>
      ))}
    </select>
  );
  return (
    <>
      <table className="grid elements-table">
        <thead>
          <tr>
            <th>Name</th>
            <th>Locator type</th>
            <th>Locator</th>
            <th>Parameters</th>
            <th>Type</th>
            <th>Backup locators</th>
            <th>Labels</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {elements.map((element, i) => (
            <tr key={i} className={element.error ? 'has-error' : ''} data-element={element.name}>
              <td>
                {element.os && element.os !== 'all' && <span className="chip">{element.os}</span>}
                {cell(i, element, 'name')}
                {element.second && <span className="muted"> + {element.second.os ?? 'second'} element</span>}
              </td>
              <td>{select(i, element, 'locatorType', LOCATOR_TYPES)}</td>
              <td>
                {cell(i, element, 'locator')}
                {element.error && (
                  <div className="error" role="alert">
                    {element.error}
                  </div>
                )}
                {healed.has(element.name) && (
                  <HealedNote
                    healed={healed.get(element.name)!}
                    current={element}
                    onUse={(locatorType, locator) =>
                      onChange(i, { ...element, locatorType: locatorType ?? element.locatorType, locator }, 'locator')
                    }
                  />
                )}
              </td>
              <td>
                {locatorParamNames(element.locator).map((name) => (
                  <span key={name} className="chip chip-variable">
                    {name}
                  </span>
                ))}
              </td>
              <td>{select(i, element, 'elementType', ELEMENT_TYPES)}</td>
              <td className="muted">
                {element.backupLocators.map((b) => `${b.locatorType}: ${b.locator}`).join(' | ')}
              </td>
              <td className="muted">{[...element.recorderLabels, ...element.pageLabels].join(', ')}</td>
              <td>
                <button aria-label="Delete element" onClick={() => onReplace(elements.filter((_, j) => j !== i))}>
                  ✕
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <button
        onClick={() =>
          onReplace([...elements, { ...emptyElement(`element${elements.length + 1}`), locatorType: 'CSS' }])
        }
      >
        + Element
      </button>
    </>
  );
}

interface FunctionCardActions {
  change(index: number, fn: PageFunction, key?: string): void;
  remove(index: number): void;
}

const FunctionCard = memo(function FunctionCard({
  index,
  fn,
  revealed,
  context: pageContext,
  actions,
}: {
  index: number;
  fn: PageFunction;
  revealed: boolean;
  context: ReadContext;
  actions: FunctionCardActions;
}) {
  const [params, setParams] = useState(paramsText(fn.params));
  const context = useMemo(() => ({ ...pageContext, returnType: fn.returnType }), [pageContext, fn.returnType]);
  const onChange = (next: PageFunction, key?: string) => actions.change(index, next, key);
  const onDelete = () => actions.remove(index);
  return (
    <section className={`function-card${revealed ? ' revealed' : ''}`} data-function={fn.name}>
      <div className="function-header">
        <span className="muted">{fn.type ? `${fn.type}::` : ''}</span>
        <input
          className="fn-name"
          aria-label="Function name"
          value={fn.name}
          onChange={(e) => onChange({ ...fn, name: e.target.value }, 'name')}
        />
        <span className="muted">(</span>
        <input
          aria-label="Parameters"
          placeholder="name:type, …"
          value={params}
          onChange={(e) => setParams(e.target.value)}
          onBlur={() => onChange({ ...fn, params: paramsOf(params) }, 'params')}
        />
        <span className="muted">) →</span>
        <input
          aria-label="Return type"
          placeholder="none"
          size={8}
          value={fn.returnType ?? ''}
          onChange={(e) => onChange({ ...fn, returnType: e.target.value || undefined }, 'returns')}
        />
        <input
          aria-label="Comment"
          placeholder="Comment"
          value={fn.comment ?? ''}
          onChange={(e) => onChange({ ...fn, comment: e.target.value || undefined }, 'comment')}
        />
        <span className="spacer" />
        <button aria-label="Delete function" onClick={onDelete}>
          ✕
        </button>
      </div>
      {fn.data ? (
        <textarea
          aria-label="Function data"
          className="function-data"
          defaultValue={fn.data.kind === 'text' ? fn.data.text : JSON.stringify(fn.data.value, null, 4)}
          onBlur={(e) => {
            const text = e.target.value;
            if (fn.data?.kind === 'text') return onChange({ ...fn, data: { kind: 'text', text } });
            try {
              onChange({ ...fn, data: { kind: 'json', value: JSON.parse(text) } });
            } catch (error) {
              notify(`Not valid JSON: ${errorText(error)}`);
            }
          }}
        />
      ) : fn.osSteps ? (
        fn.osSteps.map((block, b) => (
          <div key={block.os} className="os-block">
            <h4 className="muted">{block.os}</h4>
            <StepList
              steps={block.steps}
              context={context}
              label={`${fn.name} on ${block.os}`}
              parameters={fn.params.map((p) => p.name)}
              onChange={(steps, key) =>
                onChange({ ...fn, osSteps: fn.osSteps!.map((o, j) => (j === b ? { ...o, steps } : o)) }, key)
              }
            />
          </div>
        ))
      ) : (
        <StepList
          steps={fn.steps}
          context={context}
          label={`Steps of ${fn.name}`}
          parameters={fn.params.map((p) => p.name)}
          onChange={(steps, key) => onChange({ ...fn, steps }, key)}
        />
      )}
    </section>
  );
});
