// A test case: its metadata, manual steps and steps, as a list or as its source.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import {
  rereadTestCase,
  StepLineCache,
  testCaseTypeOf,
  writeTestCase,
  type ManualStep,
  type ProjectIndex,
  type ReadContext,
  type TestCaseFile,
  type TestCaseMetadata,
  type TestCaseReading,
} from '../../formats/steps';
import { errorText } from '../../backend/errors';
import { saveTestCasesCsv } from '../../backend/search';
import { notify } from '../../ui';
import { testCasesCsv } from './csvExport';
import { EditorToolbar, type ViewMode } from './EditorToolbar';
import { SourceView } from './SourceView';
import { StepExtract } from './StepExtract';
import { StepList } from './StepList';
import { stepCompletions, testCaseDiagnostics } from './stepLanguage';
import type { LineReveal } from './reveal';
import type { EditorDocument } from './useEditorDocument';

const TEST_DATA_TYPES = ['NONE', 'TABLE', 'CSV', 'EXCEL', 'DB', 'ADVANCED', 'GROUP', 'DATABASE_QUERY', 'JSON'];

export function TestCaseEditor({
  projectPath,
  path,
  doc,
  index,
  indexVersion,
  reveal,
  barItems,
}: {
  projectPath: string;
  /** Relative to the project. */
  path: string;
  doc: EditorDocument;
  index?: ProjectIndex;
  indexVersion: number;
  reveal?: LineReveal;
  /** Run, Test data, Record…: in the toolbar, so the steps keep the height. */
  barItems?: ReactNode;
}) {
  const [mode, setMode] = useState<ViewMode>('list');
  useEffect(() => {
    if (reveal) setMode('source');
  }, [reveal?.line]); // eslint-disable-line react-hooks/exhaustive-deps
  // The run of steps, [first, last], being extracted into function calls.
  const [extracting, setExtracting] = useState<[number, number] | null>(null);
  const testCaseType = testCaseTypeOf(path);
  const context: ReadContext = useMemo(
    () => ({ testCaseType, resolver: index }),
    // The index changes in place; its version says when.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [testCaseType, index, indexVersion],
  );
  // A long test case is read again after every change: only what changed is read and written.
  const reading = useRef<TestCaseReading>();
  const lineCache = useMemo(() => new StepLineCache(context.catalog), [context.catalog]);
  const reread = (text: string) => (reading.current = rereadTestCase(reading.current, text, context));
  const readText = (text: string) => reread(text).file;
  // In the source view the text is edited as it is: the steps are read when they are shown.
  const showsSteps = mode === 'list' || extracting !== null;
  const file = useMemo(
    () => (showsSteps ? readText(doc.text) : undefined),
    [doc.text, context, showsSteps], // eslint-disable-line react-hooks/exhaustive-deps
  );
  // A test case read whole (on opening, or when the project's names change) has none of its
  // lines written yet: they are written a slice at a time while nothing else runs, so the first
  // change writes one line rather than all of them.
  useEffect(() => {
    const steps = reading.current?.file.steps ?? [];
    let at = 0;
    const slice = () => {
      for (const end = Math.min(steps.length, at + 250); at < end; at += 1) {
        try {
          lineCache.line(steps[at]);
        } catch {
          // A step that cannot be written is refused when it is saved.
        }
      }
      if (at < steps.length) timer = setTimeout(slice, 0);
    };
    let timer = setTimeout(slice, 0);
    return () => clearTimeout(timer);
  }, [context, lineCache]);
  const write = (next: TestCaseFile) => writeTestCase(next, { testCaseType, lineCache });
  const change = (next: TestCaseFile, key?: string) => doc.change(() => write(next), key);
  // Read again where the text changed since the last reading, the steps' notes are at hand.
  const diagnostics = useMemo(() => (text: string) => testCaseDiagnostics(reread(text)), [context]); // eslint-disable-line react-hooks/exhaustive-deps
  const completion = useMemo(() => stepCompletions(testCaseType, index), [testCaseType, index]);

  const exportCsv = async () => {
    try {
      const written = await saveTestCasesCsv(testCasesCsv([{ path, text: doc.text }], { resolver: index }));
      notify(`Exported to ${written}`, 'info');
    } catch (error) {
      notify(`Not exported: ${errorText(error)}`);
    }
  };

  const save = () => doc.save((text) => writeTestCase(readText(text), { testCaseType, validate: true, lineCache }));

  return (
    <div className="file-editor test-case-editor" data-editor="testCase">
      <EditorToolbar
        title={`${testCaseType.toUpperCase()} test case`}
        doc={doc}
        mode={mode}
        onMode={setMode}
        onSave={save}
        barItems={barItems}
      >
        <button title="Write this test case as CSV into the Downloads folder" onClick={() => void exportCsv()}>
          Export CSV
        </button>
      </EditorToolbar>
      {mode === 'source' ? (
        <SourceView
          text={doc.text}
          onChange={(text) => doc.edit(text, 'source')}
          diagnostics={diagnostics}
          completion={completion}
          label="Test case source"
          revealLine={reveal?.line}
          onRevealed={reveal?.done}
        />
      ) : (
        file && (
          <div className="editor-scroll">
            <MetadataForm
              metadata={file.metadata}
              mobile={testCaseType === 'mobile'}
              onChange={(metadata, key) => change({ ...file, metadata }, key)}
            />
            <ManualSteps
              steps={file.manualSteps}
              onChange={(manualSteps, key) => change({ ...file, manualSteps }, key)}
            />
            <h3 className="editor-heading">Steps</h3>
            <StepList
              steps={file.steps}
              context={context}
              onChange={(steps, key) => change({ ...file, steps }, key)}
              onExtract={index ? (first, last) => setExtracting([first, last]) : undefined}
            />
          </div>
        )
      )}
      {extracting && index && file && (
        <StepExtract
          projectPath={projectPath}
          index={index}
          context={context}
          selection={file.steps.slice(extracting[0], extracting[1] + 1)}
          onReplace={(replacement) => {
            const [first, last] = extracting;
            change({ ...file, steps: [...file.steps.slice(0, first), ...replacement, ...file.steps.slice(last + 1)] });
            setExtracting(null);
          }}
          onClose={() => setExtracting(null)}
        />
      )}
    </div>
  );
}

function MetadataForm({
  metadata,
  mobile,
  onChange,
}: {
  metadata: TestCaseMetadata;
  mobile: boolean;
  onChange: (metadata: TestCaseMetadata, key: string) => void;
}) {
  const field = (key: 'summary' | 'feature' | 'ticketUrl' | 'testCaseId' | 'importSource', label: string) => (
    <label>
      <span>{label}</span>
      <input value={metadata[key]} onChange={(event) => onChange({ ...metadata, [key]: event.target.value }, key)} />
    </label>
  );
  return (
    <details className="metadata-form" open>
      <summary>Details</summary>
      <div className="form-grid">
        {field('summary', 'Summary')}
        <label>
          <span>Tags</span>
          <input
            value={metadata.tags.join(', ')}
            onChange={(event) =>
              onChange(
                {
                  ...metadata,
                  tags: event.target.value
                    .split(',')
                    .map((t) => t.trim())
                    .filter(Boolean),
                },
                'tags',
              )
            }
          />
        </label>
        {field('feature', 'Feature')}
        {field('ticketUrl', 'Ticket URL')}
        {field('testCaseId', 'Test case ID')}
        {field('importSource', 'Import source')}
        <label>
          <span>Priority</span>
          <input
            type="number"
            min={0}
            value={metadata.priority ?? ''}
            onChange={(event) =>
              onChange(
                { ...metadata, priority: event.target.value === '' ? null : Number(event.target.value) },
                'priority',
              )
            }
          />
        </label>
        <label>
          <span>Test data</span>
          <select
            value={metadata.testDataType || 'NONE'}
            onChange={(event) => onChange({ ...metadata, testDataType: event.target.value }, 'testDataType')}
          >
            {TEST_DATA_TYPES.map((type) => (
              <option key={type}>{type}</option>
            ))}
          </select>
        </label>
        {mobile && (
          <>
            <label>
              <span>Mobile app</span>
              <input
                value={metadata.mobileApp ?? ''}
                onChange={(event) => onChange({ ...metadata, mobileApp: event.target.value }, 'mobileApp')}
              />
            </label>
            <label>
              <span>Mobile OS</span>
              <input
                value={(metadata.mobileOs ?? []).join(', ')}
                onChange={(event) =>
                  onChange(
                    {
                      ...metadata,
                      mobileOs: event.target.value
                        .split(',')
                        .map((t) => t.trim())
                        .filter(Boolean),
                    },
                    'mobileOs',
                  )
                }
              />
            </label>
          </>
        )}
      </div>
    </details>
  );
}

function ManualSteps({
  steps,
  onChange,
}: {
  steps: ManualStep[];
  onChange: (steps: ManualStep[], key?: string) => void;
}) {
  const set = (index: number, key: keyof ManualStep, value: string) =>
    onChange(
      steps.map((step, i) => (i === index ? { ...step, [key]: value } : step)),
      `manual:${index}:${key}`,
    );
  return (
    <details className="manual-steps" open={steps.length > 0}>
      <summary>Manual steps ({steps.length})</summary>
      <table className="grid">
        <thead>
          <tr>
            <th>#</th>
            <th>Precondition</th>
            <th>Action</th>
            <th>Expected result</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {steps.map((step, index) => (
            <tr key={index}>
              <td>{index + 1}</td>
              <td>
                <input value={step.precondition ?? ''} onChange={(e) => set(index, 'precondition', e.target.value)} />
              </td>
              <td>
                <input value={step.action} onChange={(e) => set(index, 'action', e.target.value)} />
              </td>
              <td>
                <input value={step.expected ?? ''} onChange={(e) => set(index, 'expected', e.target.value)} />
              </td>
              <td>
                <button aria-label="Remove manual step" onClick={() => onChange(steps.filter((_, i) => i !== index))}>
                  ✕
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <button onClick={() => onChange([...steps, { action: 'New manual step' }])}>+ Manual step</button>
    </details>
  );
}
