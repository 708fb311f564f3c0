// Pages from a design file: the user's design-tool connection, the file's frames, and a page
// file for each chosen frame under the name the user gives it.
import { useState } from 'react';
import { TRACKED_EVENTS } from '../../formats/analytics';
import { designFileKey, fetchDesignFrames, fetchDesignImage, type DesignNode } from '../../formats/figma';
import { writePageFile } from '../../formats/steps';
import { notify } from '../../ui';
import type { WorkspaceContext } from '../workspace';
import type { ImportHost } from './host';
import { ImportError } from './Outcome';
import { useAction } from './useAction';
import './imports.css';

export function DesignImport({ project, openFile, host }: WorkspaceContext & { host: ImportHost }) {
  const [fileText, setFileText] = useState('');
  const [frames, setFrames] = useState<DesignNode[]>([]);
  const [names, setNames] = useState<Record<string, string>>({});
  const [chosen, setChosen] = useState<Record<string, boolean>>({});
  const [token, setToken] = useState('');
  const { busy, error, run } = useAction();

  const load = () =>
    run(async () => {
      const [connection] = await host.designConnections();
      if (!connection?.token) throw new Error('Connect your design tool in the Kestrafin web app first.');
      setToken(connection.token);
      const found = await fetchDesignFrames(
        host.designGet,
        host.designApiUrl,
        connection.token,
        designFileKey(fileText),
      );
      setFrames(found);
      setNames(Object.fromEntries(found.map((frame) => [frame.id, frame.name])));
      setChosen({});
    });

  const create = () =>
    run(async () => {
      host.track(TRACKED_EVENTS.savePagesAndSteps, { source: 'design' });
      const picked = frames.filter((frame) => chosen[frame.id]);
      const folder = `${project.path}/page`;
      await host.createFolder(folder);
      let first = '';
      for (const frame of picked) {
        const name = (names[frame.id] ?? frame.name).trim().replace(/[<>:"/\\|?*]/g, '') || frame.id;
        const image = await fetchDesignImage(
          host.designGet,
          host.designApiUrl,
          token,
          designFileKey(fileText),
          frame.id,
        );
        let target = `${folder}/${name}.page.zelt`;
        for (let n = 1; await host.exists(target); n += 1) target = `${folder}/${name}_${n}.page.zelt`;
        const summary = image ? `${frame.name} (design: ${image})` : frame.name;
        await host.writeText(target, writePageFile({ summary, elements: [], functions: [] }));
        first ||= target;
      }
      notify(`Created ${picked.length} page${picked.length === 1 ? '' : 's'} from the design.`, 'info');
      if (first) openFile(first);
    });

  return (
    <div className="import-editor" data-view="design-import">
      <h2>Pages from a design</h2>
      <div className="import-actions">
        <input
          name="design-file"
          value={fileText}
          placeholder="Design file address or key"
          onChange={(e) => setFileText(e.target.value)}
          style={{ flex: 1 }}
        />
        <button onClick={() => void load()} disabled={busy || fileText.trim() === ''}>
          Read frames
        </button>
      </div>
      {frames.length > 0 && (
        <ul className="design-frames">
          {frames.map((frame) => (
            <li key={frame.id}>
              <input
                type="checkbox"
                aria-label={`Take ${frame.name}`}
                checked={chosen[frame.id] === true}
                onChange={(e) => setChosen({ ...chosen, [frame.id]: e.target.checked })}
              />
              <span className="muted">{frame.type}</span>
              <span className="design-frame-name">{frame.name}</span>
              <span className="muted" aria-hidden="true">
                →
              </span>
              <input
                aria-label={`Page name for ${frame.name}`}
                value={names[frame.id] ?? ''}
                onChange={(e) => setNames({ ...names, [frame.id]: e.target.value })}
              />
            </li>
          ))}
        </ul>
      )}
      <div className="import-actions">
        <button
          className="primary"
          onClick={() => void create()}
          disabled={busy || !Object.values(chosen).some(Boolean)}
        >
          Create pages
        </button>
      </div>
      <ImportError error={error} />
    </div>
  );
}
