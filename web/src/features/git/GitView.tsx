// The version-control view: changes with their diffs, commit, branches, history, pull and
// push with the conflict view, credentials and the hosting service's pull requests.
import { useEffect, useState, type ReactNode } from 'react';
import { Modal } from '../../ui';
import { DiffPanel } from './DiffView';
import './git.css';
import { ConflictPanel } from './ConflictPanel';
import { KIND_LETTER, type FileChange } from './status';
import { withoutRemotePrefix, type CredentialKind } from '../../backend/git';
import { commitSubject } from './status';
import { discardQuestion, gitStore, useGit, type Side } from './store';

type Tab = 'changes' | 'history' | 'branches' | 'pulls' | 'credentials';
const TABS: [Tab, string][] = [
  ['changes', 'Changes'],
  ['history', 'History'],
  ['branches', 'Branches'],
  ['pulls', 'Pull requests'],
  ['credentials', 'Credentials'],
];

/**
 * The view for one project. `changeTick` moves on every change notice of the working copy
 * (the frame watches it), and each move re-reads the status.
 */
export function GitView({
  projectPath,
  projectId,
  changeTick,
}: {
  projectPath: string;
  projectId: string;
  changeTick: number;
}) {
  const repo = useGit((s) => s.repo);
  const conflict = useGit((s) => s.conflict);
  const [tab, setTab] = useState<Tab>('changes');

  useEffect(() => {
    void gitStore.getState().open(projectPath, projectId);
    return () => gitStore.getState().close();
  }, [projectPath, projectId]);

  useEffect(() => {
    if (changeTick) void gitStore.getState().refreshStatus();
  }, [changeTick]);

  useEffect(() => {
    if (tab === 'history') void gitStore.getState().loadHistory();
    if (tab === 'credentials') void gitStore.getState().loadCredentials();
  }, [tab, repo]);

  if (repo === 'closed' || repo === 'looking')
    return <div className="git-view muted">Looking for the git repository…</div>;
  if (repo === 'none') {
    return (
      <div className="git-view git-none" data-git="none">
        <h2>No git repository</h2>
        <p className="muted">
          This project folder is not inside a git working copy, so there is nothing to commit, pull or push. Create or
          clone a repository around the project folder to use version control here.
        </p>
      </div>
    );
  }
  return (
    <div className="git-view" data-git="ready">
      <BranchBar />
      <Notice />
      <nav className="git-tabs" role="tablist" aria-label="Version control">
        {TABS.map(([id, label]) => (
          <button key={id} role="tab" aria-selected={tab === id} data-tab={id} onClick={() => setTab(id)}>
            {label}
          </button>
        ))}
      </nav>
      <div className="git-body">
        {tab === 'changes' && (conflict ? <ConflictPanel /> : <ChangesTab />)}
        {tab === 'history' && <HistoryTab />}
        {tab === 'branches' && <BranchesTab />}
        {tab === 'pulls' && <PullRequestsTab />}
        {tab === 'credentials' && <CredentialsTab />}
      </div>
      <DiscardDialog />
    </div>
  );
}

function BranchBar() {
  const branch = useGit((s) => s.branch);
  const problem = useGit((s) => s.branchProblem);
  const busy = useGit((s) => s.busy);
  const outgoing = useGit((s) => s.outgoing.length);
  const store = gitStore.getState();
  return (
    <header className="git-branch-bar">
      <span
        className="git-branch"
        title={branch ? (branch.hasUpstream ? 'Tracks a remote branch' : 'Not pushed yet') : problem}
      >
        {branch ? branch.branch : 'No branch checked out'}
      </span>
      {branch && !branch.hasUpstream && <span className="badge">not pushed</span>}
      {outgoing > 0 && <span className="badge" title="Commits that a push would send">{`↑ ${outgoing}`}</span>}
      <span className="spacer" />
      <button disabled={!!busy || !branch} onClick={() => void store.pull()} title="Fetch and merge origin's branch">
        Pull
      </button>
      <button disabled={!!busy || !branch} onClick={() => void store.push()} title="Send this branch to origin">
        Push
      </button>
      <button disabled={!!busy} onClick={() => void store.refreshAll()} title="Read the working copy again">
        Refresh
      </button>
      {busy && (
        <span className="git-progress" role="status">
          <span className="spinner" aria-hidden="true" />
          {busy}
        </span>
      )}
    </header>
  );
}

function Notice() {
  const notice = useGit((s) => s.notice);
  if (!notice) return null;
  return (
    <div className={`git-notice ${notice.kind}`} role={notice.kind === 'info' ? 'status' : 'alert'}>
      <span>{notice.text}</span>
      <button className="link" aria-label="Dismiss" onClick={() => gitStore.getState().dismissNotice()}>
        ×
      </button>
    </div>
  );
}

function ChangeList({
  title,
  side,
  changes,
  actions,
}: {
  title: string;
  side: Side;
  changes: FileChange[];
  actions: ReactNode;
}) {
  const diff = useGit((s) => s.diff);
  const busy = useGit((s) => s.busy);
  const store = gitStore.getState();
  return (
    <section className="git-changes" data-side={side} aria-label={title}>
      <header>
        <h3>{`${title} (${changes.length})`}</h3>
        {changes.length > 0 && actions}
      </header>
      <ul>
        {changes.map((change) => {
          const selected = diff?.path === change.path && diff.side === side;
          return (
            <li
              key={change.path}
              className={selected ? 'selected' : ''}
              data-path={change.path}
              data-kind={change.kind}
            >
              <button
                className="git-file"
                onClick={() => void store.showDiff(change, side)}
                title={`${change.kind}: ${change.path}`}
              >
                <span className={`git-kind kind-${change.kind}`}>{KIND_LETTER[change.kind]}</span>
                <span className="git-name">{baseName(change.path)}</span>
                <span className="git-dir muted">{dirName(change.path)}</span>
              </button>
              {side === 'staged' ? (
                <button
                  disabled={!!busy}
                  className="icon"
                  title="Unstage"
                  aria-label={`Unstage ${change.path}`}
                  onClick={() => void store.unstage(change.path)}
                >
                  −
                </button>
              ) : (
                <>
                  <button
                    disabled={!!busy}
                    className="icon"
                    title={change.kind === 'untracked' ? 'Delete this new file' : 'Discard the changes'}
                    aria-label={`Discard ${change.path}`}
                    onClick={() => store.askDiscard([change], false)}
                  >
                    ↺
                  </button>
                  <button
                    disabled={!!busy}
                    className="icon"
                    title="Stage"
                    aria-label={`Stage ${change.path}`}
                    onClick={() => void store.stage(change.path)}
                  >
                    +
                  </button>
                </>
              )}
            </li>
          );
        })}
      </ul>
    </section>
  );
}

function ChangesTab() {
  const status = useGit((s) => s.status);
  const busy = useGit((s) => s.busy);
  const [message, setMessage] = useState('');
  const store = gitStore.getState();
  const commit = async () => {
    if (await store.commit(message)) setMessage('');
  };
  const nothing = !status.staged.length && !status.unstaged.length;
  return (
    <div className="git-split">
      <div className="git-side">
        <div className="git-commit">
          <textarea
            aria-label="Commit message"
            placeholder="Commit message (Ctrl+Enter to commit)"
            value={message}
            rows={3}
            onChange={(e) => setMessage(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) void commit();
            }}
          />
          <button
            className="primary"
            disabled={!!busy || !status.staged.length || !message.trim()}
            onClick={() => void commit()}
          >
            {`Commit ${status.staged.length} staged`}
          </button>
        </div>
        {nothing && <p className="muted git-clean">No changes: the working copy matches the last commit.</p>}
        <ChangeList
          title="Staged"
          side="staged"
          changes={status.staged}
          actions={
            <button disabled={!!busy} onClick={() => void store.unstage('.')}>
              Unstage all
            </button>
          }
        />
        <ChangeList
          title="Changes"
          side="unstaged"
          changes={status.unstaged}
          actions={
            <>
              <button disabled={!!busy} onClick={() => store.askDiscard([...status.unstaged, ...status.staged], true)}>
                Discard all
              </button>
              <button disabled={!!busy} onClick={() => void store.stage('.')}>
                Stage all
              </button>
            </>
          }
        />
      </div>
      <div className="git-main">
        <ShownDiff placeholder="Choose a changed file to see its diff." />
      </div>
    </div>
  );
}

/** The diff the store holds, or a hint of how to get one. */
function ShownDiff({ placeholder, branchOnly = false }: { placeholder: string; branchOnly?: boolean }) {
  const diff = useGit((s) => s.diff);
  if (!diff || (branchOnly && diff.side !== 'branch')) return <p className="muted git-placeholder">{placeholder}</p>;
  return (
    <DiffPanel
      title={diff.path}
      original={diff.original}
      modified={diff.modified}
      originalLabel={diff.originalLabel}
      modifiedLabel={diff.modifiedLabel}
    />
  );
}

function DiscardDialog() {
  const pending = useGit((s) => s.pendingDiscard);
  if (!pending) return null;
  const store = gitStore.getState();
  const deleting = !pending.all && pending.changes[0].kind === 'untracked';
  return (
    <Modal
      title={deleting ? 'Delete new file' : 'Discard changes'}
      onClose={() => store.cancelDiscard()}
      className="git-discard-dialog"
    >
      <p>{discardQuestion(pending)}</p>
      <footer>
        <button onClick={() => store.cancelDiscard()}>Cancel</button>
        <button className="danger" onClick={() => void store.confirmDiscard()}>
          {deleting ? 'Delete' : 'Discard'}
        </button>
      </footer>
    </Modal>
  );
}

function CommitRows({ commits }: { commits: { id: string; message: string; author: string; time: string }[] }) {
  return (
    <table className="git-history">
      <thead>
        <tr>
          <th>Commit</th>
          <th>Message</th>
          <th>Author</th>
          <th>Time</th>
        </tr>
      </thead>
      <tbody>
        {commits.map((c) => (
          <tr key={c.id} data-commit={c.id}>
            <td className="mono" title={c.id}>
              {c.id.slice(0, 8)}
            </td>
            <td title={c.message}>{commitSubject(c.message)}</td>
            <td>{c.author}</td>
            <td className="muted">{c.time}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function HistoryTab() {
  const history = useGit((s) => s.history);
  const outgoing = useGit((s) => s.outgoing);
  const branch = useGit((s) => s.branch);
  return (
    <div className="git-scroll">
      {outgoing.length > 0 && (
        <section aria-label="Outgoing commits">
          <h3>{`Not pushed yet (${outgoing.length})`}</h3>
          <CommitRows commits={outgoing} />
        </section>
      )}
      <section aria-label="History">
        <h3>{`History of ${branch?.branch ?? 'HEAD'} (${history.length})`}</h3>
        {history.length ? <CommitRows commits={history} /> : <p className="muted">No commits yet.</p>}
      </section>
    </div>
  );
}

function BranchesTab() {
  const branches = useGit((s) => s.branches);
  const current = useGit((s) => s.branch);
  const busy = useGit((s) => s.busy);
  const [name, setName] = useState('');
  const [file, setFile] = useState('');
  const [head, setHead] = useState('');
  const [base, setBase] = useState('');
  const store = gitStore.getState();
  const remoteNames = branches.remote.filter((b) => !b.endsWith('/HEAD'));
  return (
    <div className="git-split">
      <div className="git-side">
        <form
          className="git-inline-form"
          onSubmit={(e) => {
            e.preventDefault();
            void store.createBranch(name).then((ok) => ok && setName(''));
          }}
        >
          <input
            aria-label="New branch name"
            placeholder="New branch name"
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
          <button disabled={!!busy}>Create</button>
        </form>
        <BranchList title="Local" names={branches.local} current={current?.branch} type="local" />
        <BranchList title="Remote" names={remoteNames} type="remote" />
        <form
          className="git-compare"
          onSubmit={(e) => {
            e.preventDefault();
            void store.showBranchDiff(file.trim(), head, base);
          }}
        >
          <h3>Compare a file on two remote branches</h3>
          <input
            aria-label="File path in the repository"
            placeholder="path/in/repository"
            value={file}
            onChange={(e) => setFile(e.target.value)}
          />
          <BranchSelect label="Changed on" value={head} names={remoteNames} onChange={setHead} />
          <BranchSelect label="Against" value={base} names={remoteNames} onChange={setBase} />
          <button disabled={!!busy || !file.trim() || !head || !base}>Compare</button>
        </form>
      </div>
      <div className="git-main">
        <ShownDiff branchOnly placeholder="Check out a branch, or compare a file between two remote branches." />
      </div>
    </div>
  );
}

function BranchSelect({
  label,
  value,
  names,
  onChange,
}: {
  label: string;
  value: string;
  names: string[];
  onChange: (v: string) => void;
}) {
  return (
    <label>
      {label}
      <select value={value} onChange={(e) => onChange(e.target.value)}>
        <option value="">Choose a branch</option>
        {names.map((n) => (
          <option key={n} value={withoutRemotePrefix(n)}>
            {withoutRemotePrefix(n)}
          </option>
        ))}
      </select>
    </label>
  );
}

function BranchList({
  title,
  names,
  current,
  type,
}: {
  title: string;
  names: string[];
  current?: string;
  type: 'local' | 'remote';
}) {
  const busy = useGit((s) => s.busy);
  return (
    <section className="git-branches" aria-label={`${title} branches`}>
      <h3>{`${title} (${names.length})`}</h3>
      <ul>
        {names.map((n) => (
          <li key={n} data-branch={n} className={n === current ? 'current' : ''}>
            <span>{n}</span>
            {n === current ? (
              <span className="badge">current</span>
            ) : (
              <button disabled={!!busy} onClick={() => void gitStore.getState().checkout(n, type)}>
                Checkout
              </button>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}

function PullRequestsTab() {
  const prs = useGit((s) => s.pullRequests);
  const files = useGit((s) => s.pullRequestFiles);
  const busy = useGit((s) => s.busy);
  const [open, setOpen] = useState<number | null>(null);
  const store = gitStore.getState();
  const pr = prs.find((p) => p.number === open);
  return (
    <div className="git-split">
      <div className="git-side">
        <button disabled={!!busy} onClick={() => void store.loadPullRequests()}>
          Load pull requests
        </button>
        <ul className="git-prs">
          {prs.map((p) => (
            <li key={p.number} className={p.number === open ? 'selected' : ''}>
              <button
                className="git-file"
                onClick={() => {
                  setOpen(p.number);
                  void store.loadPullRequestFiles(p.number);
                }}
              >
                <strong>{`#${p.number} ${p.title}`}</strong>
                <span className="muted">{`${p.user}: ${p.head} → ${p.base}, ${p.state}, updated ${p.updatedAt}`}</span>
              </button>
            </li>
          ))}
        </ul>
        {pr && (
          <ul className="git-pr-files" aria-label={`Files of #${pr.number}`}>
            {files.map((f) => (
              <li key={f.filename}>
                <button className="git-file" onClick={() => void store.showBranchDiff(f.filename, pr.head, pr.base)}>
                  <span className="git-name">{f.filename}</span>
                  <span className="muted">{`${f.status} +${f.additions} −${f.deletions}`}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
      <div className="git-main">
        <ShownDiff
          branchOnly
          placeholder="
            Pull requests of the hosting service; a file opens its diff between the two branches.
          "
        />
      </div>
    </div>
  );
}

const KIND_LABELS: [CredentialKind, string][] = [
  ['password', 'User name and password'],
  ['ssh', 'SSH key files'],
  ['token', 'API token'],
];

function CredentialsTab() {
  const stored = useGit((s) => s.credentials);
  const auth = useGit((s) => s.auth);
  const busy = useGit((s) => s.busy);
  const [kind, setKind] = useState<CredentialKind>('password');
  const [fields, setFields] = useState<Record<string, string>>({});
  const store = gitStore.getState();
  const field = (key: string, label: string, type = 'text') => (
    <label key={key}>
      {label}
      <input
        name={key}
        type={type}
        autoComplete="off"
        value={fields[key] ?? ''}
        onChange={(e) => setFields({ ...fields, [key]: e.target.value })}
      />
    </label>
  );
  const storedLines =
    stored &&
    [
      stored.password && `User name and password${stored.username ? ` (${stored.username})` : ''}`,
      stored.keyPair && 'SSH key pair',
      stored.apiToken && 'API token',
      stored.projectId && `GitLab project id ${stored.projectId}`,
    ].filter(Boolean);
  return (
    <div className="git-scroll git-credentials">
      <section aria-label="Stored credentials">
        <h3>Stored for this project</h3>
        {storedLines && storedLines.length ? (
          <ul>
            {storedLines.map((line) => (
              <li key={String(line)}>{line}</li>
            ))}
          </ul>
        ) : (
          <p className="muted">Nothing stored: git uses your SSH agent and credential helpers.</p>
        )}
        <p className="muted">Secrets are kept encrypted and are never shown.</p>
        <div className="row">
          <button disabled={!!busy} onClick={() => void store.checkAuth()}>
            Test connection
          </button>
          <button
            disabled={!!busy || !storedLines?.length}
            className="danger"
            onClick={() => void store.resetCredentials()}
          >
            Remove stored credentials
          </button>
        </div>
        {auth && (
          <p className={auth.ok ? 'ok' : 'error'} data-auth={auth.ok ? 'ok' : 'failed'}>
            {auth.target ? `${auth.target.provider} over ${auth.target.type}: ` : ''}
            {auth.message}
          </p>
        )}
      </section>
      <form
        aria-label="Store credentials"
        onSubmit={(e) => {
          e.preventDefault();
          void store.storeCredentials({ kind, ...fields }).then((ok) => ok && setFields({}));
        }}
      >
        <h3>Store new credentials</h3>
        <div className="segmented" role="radiogroup" aria-label="Kind of credentials">
          {KIND_LABELS.map(([k, label]) => (
            <button type="button" key={k} role="radio" aria-checked={kind === k} onClick={() => setKind(k)}>
              {label}
            </button>
          ))}
        </div>
        {kind === 'password' && [
          field('username', 'User name'),
          field('password', 'Password or access token', 'password'),
        ]}
        {kind === 'ssh' && [
          field('publicKeyFile', 'Public key file'),
          field('privateKeyFile', 'Private key file'),
          field('passphrase', 'Passphrase (if the key has one)', 'password'),
        ]}
        {kind === 'token' && [
          field('apiToken', 'API token', 'password'),
          field('projectId', 'GitLab project id (GitLab only)'),
        ]}
        <button className="primary" disabled={!!busy}>
          Save
        </button>
      </form>
    </div>
  );
}

function baseName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

function dirName(path: string): string {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? '' : path.slice(0, slash);
}
