// API files: one form per API (method, address, authorization, request, responses, arguments,
// docs), and the whole file as JSON blocks in the source view.
import { useMemo, useState, type ReactNode } from 'react';
import { errorText } from '../../backend/errors';
import {
  API_AUTH_FILE_KEY,
  API_AUTH_FOLDER,
  API_AUTH_SUFFIX,
  apiAuthFileOf,
  emptyApiDefinition,
  readApiFile,
  withApiAuthFile,
  writeApiFile,
  type ApiFile,
  type ApiFunction,
} from '../../formats/steps';
import { EditorToolbar, type ViewMode } from './EditorToolbar';
import { SourceView } from './SourceView';
import type { EditorDocument } from './useEditorDocument';

const METHODS = ['GET', 'POST', 'PUT', 'PATCH', 'DELETE', 'HEAD', 'OPTIONS'];
const JSON_FIELDS = [
  ['request', 'Request (headers, query, body)'],
  ['responses', 'Responses'],
  ['argumnets', 'Arguments'],
] as const;

/** The project's authorization files and how to open one, as the editor's host knows them. */
export interface AuthFileChoices {
  /** Project-relative paths; undefined while the project is still being read. */
  files?: readonly string[];
  open?: (relativePath: string) => void;
}

export function ApiEditor({
  doc,
  barItems,
  authFiles = {},
}: {
  doc: EditorDocument;
  barItems?: ReactNode;
  authFiles?: AuthFileChoices;
}) {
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
              authFiles={authFiles}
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
  authFiles,
  onChange,
  onDelete,
}: {
  api: ApiFunction;
  authFiles: AuthFileChoices;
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
      <AuthFileField
        value={apiAuthFileOf(definition)}
        choices={authFiles}
        onChange={(file) => onChange({ ...api, definition: withApiAuthFile(definition, file) }, API_AUTH_FILE_KEY)}
      />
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

// The select's values: "none", or "file:" and the text the API names (which may be anything).
const NONE = 'none';
const FILE = 'file:';

/** "admin" for "api-auth/admin.auth.zelt", "team/ops" for "api-auth/team/ops.auth.zelt". */
function authLabel(path: string): string {
  const inFolder = path.startsWith(`${API_AUTH_FOLDER}/`) ? path.slice(API_AUTH_FOLDER.length + 1) : path;
  return inFolder.toLowerCase().endsWith(API_AUTH_SUFFIX) ? inFolder.slice(0, -API_AUTH_SUFFIX.length) : inFolder;
}

/** Why the named authorization cannot be used, or '' when it can (or the project is still read). */
function authProblem(value: unknown, files: readonly string[] | undefined): string {
  if (value === undefined) return '';
  if (typeof value !== 'string') return `The authorization must name a file, not ${JSON.stringify(value)}`;
  if (value === '') return 'The authorization names no file';
  if (files && !files.includes(value)) return `The authorization file ${value} does not exist`;
  return '';
}

/**
 * The authorization file an API is sent with: None or one of the project's api-auth files, the
 * chosen one a click away. A name that does not resolve stays chosen (and in the file) with the
 * reason beside it, until another is chosen.
 */
function AuthFileField({
  value,
  choices,
  onChange,
}: {
  value: unknown;
  choices: AuthFileChoices;
  onChange: (file: string | undefined) => void;
}) {
  const files = choices.files ?? [];
  const problem = authProblem(value, choices.files);
  const current = value === undefined ? undefined : typeof value === 'string' ? value : JSON.stringify(value);
  const options = current === undefined || files.includes(current) ? files : [current, ...files];
  return (
    <div className="summary-field auth-file-field">
      <label>
        <span className="muted">Authorization </span>
        <select
          aria-label="Authorization"
          value={current === undefined ? NONE : FILE + current}
          aria-invalid={problem !== ''}
          onChange={(e) => onChange(e.target.value === NONE ? undefined : e.target.value.slice(FILE.length))}
        >
          <option value={NONE}>None</option>
          {options.map((file) => (
            <option key={file} value={FILE + file}>
              {file === current && problem ? `${authLabel(file) || '""'} (missing)` : authLabel(file)}
            </option>
          ))}
        </select>
      </label>
      {current !== undefined && !problem && choices.open && (
        <button type="button" className="link" onClick={() => choices.open?.(current)}>
          Open {authLabel(current)}
        </button>
      )}
      {problem && (
        <span className="error" role="alert">
          {problem}
        </span>
      )}
    </div>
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
