// The helper programs' install state: one row per tool with its status, a progress bar
// while it downloads, its version and, after a failure, why.
import { TOOL_IDS, TOOLS } from '../../formats/runner';
import { useRunner } from './store';
import './runner.css';

export function DependenciesPanel() {
  const dependencies = useRunner((state) => state.dependencies);
  const checkAgain = useRunner((state) => state.checkDependencies);
  const busy = dependencies.phase === 'checking' || dependencies.phase === 'installing';
  const unchecked = dependencies.phase === 'unavailable' || dependencies.phase === 'unconfigured';
  return (
    <section className="dependencies" data-screen="dependencies" data-phase={dependencies.phase} aria-busy={busy}>
      <header className="runner-header">
        <h2>Dependencies</h2>
        <button type="button" onClick={() => void checkAgain()} disabled={busy}>
          Check again
        </button>
      </header>
      {dependencies.message && <p className="dependencies-message">{dependencies.message}</p>}
      {dependencies.status && (
        <p className="dependencies-status error" role="alert">
          <strong>{dependencies.status}</strong>
        </p>
      )}
      <table className="dependency-table">
        <thead>
          <tr>
            <th>Tool</th>
            <th>Status</th>
            <th>Progress</th>
            <th>Version</th>
          </tr>
        </thead>
        <tbody>
          {TOOL_IDS.map((id) => {
            const tool = dependencies.tools[id];
            const status = unchecked ? '—' : tool.status;
            const failed = tool.status === 'Download failed' || tool.status === 'Install failed';
            return (
              <tr key={id} data-tool={id} data-status={status}>
                <td>{TOOLS[id].label}</td>
                <td className={`tool-status${failed ? ' error' : ''}`}>
                  {status}
                  {failed &&
                    tool.reasons.map((reason) => (
                      <div key={reason} className="tool-reason">
                        {reason}
                      </div>
                    ))}
                </td>
                <td>
                  {tool.status === 'Downloading' && (
                    <div
                      className="progress"
                      role="progressbar"
                      aria-label={`${TOOLS[id].label} download`}
                      aria-valuemin={0}
                      aria-valuemax={100}
                      aria-valuenow={tool.percent ?? 0}
                    >
                      <div className="progress-fill" style={{ width: `${tool.percent ?? 0}%` }} />
                      <span>{(tool.percent ?? 0).toFixed(2)}%</span>
                    </div>
                  )}
                  {tool.status === 'Installing' && <div className="progress indeterminate" role="progressbar" />}
                </td>
                <td className="muted">{tool.version ?? ''}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </section>
  );
}
