// An API authorization (api-auth/*.auth.zelt): its type and the type's fields as a form, with
// secrets sealed as they are typed, and the file as JSON in the source view. A file that cannot
// be read opens in the JSON view with the reason above it, and is never saved over.
import { useMemo, useState, type ReactNode } from 'react';
import { errorText } from '../../backend/errors';
import { sealSecret } from '../../backend/secrets';
import {
  AUTH_TYPES,
  authFieldsOf,
  readApiAuth,
  sealAuthSecrets,
  unsealedAuthFields,
  withAuthType,
  writeApiAuth,
  type ApiAuth,
  type AuthField,
  type AuthType,
} from '../../formats/steps';
import { SecretField } from './SecretField';
import { EditorToolbar, type ViewMode } from './EditorToolbar';
import { SourceView } from './SourceView';
import type { EditorDocument } from './useEditorDocument';

type Parsed = { auth: ApiAuth; error?: undefined } | { auth?: undefined; error: string };

export function AuthEditor({ doc, barItems }: { doc: EditorDocument; barItems?: ReactNode }) {
  const [mode, setMode] = useState<ViewMode>('list');
  const parsed = useMemo<Parsed>(() => {
    try {
      return { auth: readApiAuth(doc.text) };
    } catch (error) {
      return { error: errorText(error) };
    }
  }, [doc.text]);
  const view: ViewMode = parsed.error ? 'source' : mode;
  const change = (next: ApiAuth, key?: string) => doc.change(() => writeApiAuth(next), key);

  // A secret typed into the JSON view is sealed on the way out; an unreadable file is refused.
  const save = async () => {
    let text: string;
    try {
      if (parsed.error !== undefined) throw new Error(parsed.error);
      text = writeApiAuth(await sealAuthSecrets(parsed.auth, sealSecret));
    } catch (error) {
      return void (await doc.save(() => {
        throw error;
      }));
    }
    await doc.save(() => text);
  };

  return (
    <div className="file-editor auth-editor" data-editor="auth">
      <EditorToolbar
        title="Authorization"
        doc={doc}
        mode={view}
        onMode={setMode}
        onSave={() => void save()}
        viewLabels={{ list: 'Form', source: 'JSON' }}
        barItems={barItems}
      />
      {parsed.error !== undefined && (
        <div className="editor-error" role="alert">
          <strong>Cannot show the form: </strong>
          <span className="error-text">{parsed.error}</span> Fix it here; the file is kept as it is.
        </div>
      )}
      {view === 'source' || !parsed.auth ? (
        <SourceView
          text={doc.text}
          onChange={(text) => doc.edit(text, 'source')}
          language={false}
          label="Authorization source"
        />
      ) : (
        <AuthForm auth={parsed.auth} onChange={change} />
      )}
    </div>
  );
}

function AuthForm({ auth, onChange }: { auth: ApiAuth; onChange: (next: ApiAuth, key?: string) => void }) {
  const setField = (key: string, value: string) =>
    onChange({ ...auth, fields: { ...auth.fields, [key]: value } }, `field:${key}`);
  return (
    <div className="editor-scroll">
      <section className="api-card auth-card" aria-label="Authorization">
        <div className="form-grid">
          <label>
            <span>Type</span>
            <select
              aria-label="Type"
              value={auth.type}
              onChange={(event) => onChange(withAuthType(auth, event.target.value as AuthType))}
            >
              {AUTH_TYPES.map((type) => (
                <option key={type.id} value={type.id}>
                  {type.label}
                </option>
              ))}
            </select>
          </label>
          <label>
            <span>Summary</span>
            <input
              aria-label="Summary"
              value={auth.summary}
              onChange={(event) => onChange({ ...auth, summary: event.target.value }, 'summary')}
            />
          </label>
          {authFieldsOf(auth.type).map((field) => (
            <AuthFieldInput
              key={`${auth.type}:${field.key}`}
              field={field}
              value={auth.fields[field.key] ?? ''}
              onChange={(value) => setField(field.key, value)}
            />
          ))}
        </div>
        {authFieldsOf(auth.type)
          .filter((field) => unsealedAuthFields(auth).includes(field.key))
          .map((field) => (
            <p key={field.key} className="warning" role="status">
              The {field.label.toLowerCase()} is in the clear here; it is sealed when you save.
            </p>
          ))}
        <p className="muted auth-preview" aria-label="What a request carries">
          {requestPreview(auth)}
        </p>
      </section>
    </div>
  );
}

function AuthFieldInput({
  field,
  value,
  onChange,
}: {
  field: AuthField;
  value: string;
  onChange: (value: string) => void;
}) {
  if (field.secret) {
    // A reference to a run's variable (a token a sign-in API returned) is no secret: shown
    // and edited as it is. Anything typed into the secret field is sealed.
    const reference = value.startsWith('${');
    return (
      <div className="field">
        <span>{field.label}</span>
        <span className="with-tool">
          {reference ? (
            <input aria-label={field.label} value={value} onChange={(event) => onChange(event.target.value)} />
          ) : (
            <SecretField label={field.label} sealed={value} onSealed={onChange} />
          )}
          <button
            className="link"
            title={reference ? 'Store a sealed value instead' : 'Take the value from a variable of the run'}
            onClick={() => onChange(reference ? '' : `\${${field.key}}`)}
          >
            {reference ? 'Use a value' : 'Use a variable'}
          </button>
        </span>
      </div>
    );
  }
  return (
    <label>
      <span>{field.label}</span>
      {field.choices ? (
        <select aria-label={field.label} value={value} onChange={(event) => onChange(event.target.value)}>
          {field.choices.map((choice) => (
            <option key={choice}>{choice}</option>
          ))}
        </select>
      ) : (
        <input
          aria-label={field.label}
          value={value}
          placeholder={field.placeholder}
          onChange={(event) => onChange(event.target.value)}
        />
      )}
    </label>
  );
}

/** What the runner adds to each request, secrets masked. */
export function requestPreview(auth: ApiAuth): string {
  const secret = (key: string) => {
    const value = auth.fields[key] ?? '';
    return value.startsWith('${') ? value : value ? '••••' : '(not set)';
  };
  switch (auth.type) {
    case 'basic':
      return `Authorization: Basic base64(${auth.fields.username || '(no user)'}:${secret('password')})`;
    case 'bearer':
      return `Authorization: ${auth.fields.prefix || 'Bearer'} ${secret('token')}`;
    case 'apiKey':
      return auth.fields.in === 'query'
        ? `Query: ?${auth.fields.key || '(no name)'}=${secret('value')}`
        : `${auth.fields.key || '(no name)'}: ${secret('value')}`;
    case 'oauth2':
      return `Authorization: Bearer (a token from ${auth.fields.tokenUrl || '(no token address)'})`;
    default:
      return 'Requests go out without authorization.';
  }
}
