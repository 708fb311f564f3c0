// API files: one form per API (method, address, request, responses, arguments, docs), and the
// whole file as JSON blocks in the source view.
import { useMemo, useState, type ReactNode } from 'react';
import { errorText } from '../../backend/errors';
import { emptyApiDefinition, readApiFile, writeApiFile, type ApiFile, type ApiFunction } from '../../formats/steps';
import { EditorToolbar, type ViewMode } from './EditorToolbar';
import { SourceView } from './SourceView';
import type { EditorDocument } from './useEditorDocument';

const METHODS = ['GET', 'POST', 'PUT', 'PATCH', 'DELETE', 'HEAD', 'OPTIONS'];
const JSON_FIELDS = [
  ['request', 'Request (headers, query, body)'],
  ['responses', 'Responses'],
  ['argumnets', 'Arguments'],
] as const;

export function ApiEditor({ doc, barItems }: { doc: EditorDocument; barItems?: ReactNode }) {
  const [mode, setMode] = useState<ViewMode>('list');
  const file = useMemo(() => readApiFile(doc.text), [doc.text]);
  const change = (next: ApiFile, key?: string) => doc.change(() => writeApiFile(next), key);
  const setApi = (i: number, api: ApiFunction, key: string) =>
    change({ ...file, apis: file.apis.map((a, j) => (j === i ? api : a)) }, `api:${i}:${key}`);
  return (
    <div className="file-editor api-editor" data-editor="api">
      <EditorToolbar
        title="APIs"
        doc={doc}
        mode={mode}
        onMode={setMode}
        onSave={() => void doc.save((text) => writeApiFile(readApiFile(text)))}
        viewLabels={{ list: 'Forms', source: 'JSON' }}
        barItems={barItems}
      />
      {mode === 'source' ? (
        <SourceView text={doc.text} onChange={(text) => doc.edit(text, 'source')} language={false} label="API source" />
      ) : (
        <div className="editor-scroll">
          <label className="summary-field">
            <span className="muted">Summary </span>
            <input
              value={file.summary ?? ''}
              onChange={(e) => change({ ...file, summary: e.target.value || undefined }, 'summary')}
            />
          </label>
          {file.apis.map((api, i) => (
            <ApiForm
              key={i}
              api={api}
              onChange={(next, key) => setApi(i, next, key)}
              onDelete={() => change({ ...file, apis: file.apis.filter((_, j) => j !== i) })}
            />
          ))}
          <button
            onClick={() =>
              change({
                ...file,
                apis: [
                  ...file.apis,
                  { name: `newApi${file.apis.length + 1}`, params: [], definition: emptyApiDefinition() },
                ],
              })
            }
          >
            + API
          </button>
        </div>
      )}
    </div>
  );
}

function ApiForm({
  api,
  onChange,
  onDelete,
}: {
  api: ApiFunction;
  onChange: (api: ApiFunction, key: string) => void;
  onDelete: () => void;
}) {
  const definition = api.definition;
  const setField = (key: string, value: unknown) =>
    onChange({ ...api, definition: { ...definition, [key]: value } }, key);
  if (api.unreadBody !== undefined) {
    return (
      <section className="api-card" data-api={api.name}>
        <strong>{api.name}</strong>
        <p className="error" role="alert">
          This API's body is not a JSON object; edit it in the JSON view.
        </p>
      </section>
    );
  }
  return (
    <section className="api-card" data-api={api.name}>
      <div className="function-header">
        <select
          aria-label="Method"
          className="method"
          value={String(definition.method)}
          onChange={(e) => setField('method', e.target.value)}
        >
          {(METHODS.includes(String(definition.method)) ? METHODS : [String(definition.method), ...METHODS]).map(
            (m) => (
              <option key={m}>{m}</option>
            ),
          )}
        </select>
        <input
          className="fn-name"
          aria-label="API name"
          value={api.name}
          onChange={(e) => onChange({ ...api, name: e.target.value }, 'name')}
        />
        <input
          aria-label="Base address"
          placeholder="https://…"
          value={String(definition.baseUrl ?? '')}
          onChange={(e) => setField('baseUrl', e.target.value)}
        />
        <input
          aria-label="Path"
          placeholder="/path/${param}"
          value={String(definition.path ?? '')}
          onChange={(e) => setField('path', e.target.value)}
        />
        <span className="spacer" />
        <button aria-label="Delete API" onClick={onDelete}>
          ✕
        </button>
      </div>
      <label className="summary-field">
        <span className="muted">Comment </span>
        <input
          value={api.comment ?? ''}
          onChange={(e) => onChange({ ...api, comment: e.target.value || undefined }, 'comment')}
        />
      </label>
      <div className="api-json-fields">
        {JSON_FIELDS.map(([key, label]) => (
          <JsonField key={key} label={label} value={definition[key]} onChange={(value) => setField(key, value)} />
        ))}
        <label>
          <span className="muted">Docs</span>
          <textarea
            value={typeof definition.api_docs === 'string' ? definition.api_docs : JSON.stringify(definition.api_docs)}
            onChange={(e) => setField('api_docs', e.target.value)}
          />
        </label>
      </div>
    </section>
  );
}

/** A JSON value edited as text; kept only when it reads as JSON, with the reason shown when not. */
function JsonField({ label, value, onChange }: { label: string; value: unknown; onChange: (value: unknown) => void }) {
  const [text, setText] = useState(() => JSON.stringify(value ?? null, null, 2));
  const [error, setError] = useState('');
  return (
    <label>
      <span className="muted">{label}</span>
      <textarea
        aria-label={label}
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          try {
            onChange(JSON.parse(e.target.value));
            setError('');
          } catch (failure) {
            setError(errorText(failure));
          }
        }}
      />
      {error && <span className="error">{error}</span>}
    </label>
  );
}
