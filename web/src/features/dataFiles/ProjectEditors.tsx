// Features, whiteboards and the project's preferences.
import { useMemo, useState } from 'react';
import {
  ReactFlow,
  Background,
  Controls,
  type Connection,
  type Edge,
  type Node,
  type OnNodesChange,
} from '@xyflow/react';
import '@xyflow/react/dist/style.css';
import {
  BROWSERS,
  DATA_FORMATS,
  LOCATOR_TYPES,
  type FeatureFile,
  type ProjectPreferencesFile,
  type WhiteboardFile,
} from '../../formats/data';
import type { EditorProps } from '../workspace';
import { DATA_EVENTS, track } from './analytics';
import { DataEditor } from './DataEditor';

export function FeatureEditor({ path, text }: EditorProps) {
  return (
    <DataEditor<FeatureFile> path={path} text={text} title="Feature" format={DATA_FORMATS.FEATURE}>
      {(feature, change) => (
        <>
          <div className="form-grid">
            <label>
              Name (as test cases give it in their feature line)
              <input
                aria-label="Feature name"
                value={feature.name}
                onChange={(event) => change({ ...feature, name: event.target.value }, 'name')}
              />
            </label>
          </div>
          <label className="query-text">
            Description
            <textarea
              aria-label="Description"
              rows={4}
              value={feature.description}
              onChange={(event) => change({ ...feature, description: event.target.value }, 'description')}
            />
          </label>
          <label className="query-text">
            Acceptance criteria, one a line
            <textarea
              aria-label="Acceptance criteria"
              rows={6}
              value={feature.criteria.join('\n')}
              onChange={(event) => change({ ...feature, criteria: event.target.value.split('\n') }, 'criteria')}
            />
          </label>
        </>
      )}
    </DataEditor>
  );
}

const NOTE_COLOURS = ['yellow', 'blue', 'green', 'pink'];

function Board({ board, change }: { board: WhiteboardFile; change: (next: WhiteboardFile, key?: string) => void }) {
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const nodes = useMemo<Node[]>(
    () =>
      board.notes.map((note) => ({
        id: note.id,
        position: { x: note.x, y: note.y },
        data: { label: note.text || '(empty note)' },
        selected: selected.has(note.id),
        className: `board-note note-${note.color}`,
      })),
    [board.notes, selected],
  );
  const edges = useMemo<Edge[]>(
    () => board.links.map((link) => ({ id: `${link.from}->${link.to}`, source: link.from, target: link.to })),
    [board.links],
  );
  const onNodesChange: OnNodesChange = (changes) => {
    const next = changes.applyTo(nodes);
    setSelected(new Set(next.filter((node) => node.selected).map((node) => node.id)));
    const placed = new Map(next.map((node) => [node.id, node.position]));
    const moved = board.notes.some((note) => {
      const at = placed.get(note.id);
      return !at || at.x !== note.x || at.y !== note.y;
    });
    if (!moved) return;
    const notes = board.notes
      .filter((note) => placed.has(note.id))
      .map((note) => ({ ...note, x: placed.get(note.id)!.x, y: placed.get(note.id)!.y }));
    const ids = new Set(notes.map((note) => note.id));
    change({ ...board, notes, links: board.links.filter((link) => ids.has(link.from) && ids.has(link.to)) }, 'move');
  };
  const onConnect = (connection: Connection) => {
    if (!connection.source || !connection.target || connection.source === connection.target) return;
    change({ ...board, links: [...board.links, { from: connection.source, to: connection.target }] });
  };
  return (
    <div className="board" aria-label="Whiteboard">
      <ReactFlow
        nodes={nodes}
        edges={edges}
        onNodesChange={onNodesChange}
        onConnect={onConnect}
        onEdgesDelete={(gone) =>
          change({
            ...board,
            links: board.links.filter((link) => !gone.some((edge) => edge.id === `${link.from}->${link.to}`)),
          })
        }
        fitView
        proOptions={{ hideAttribution: true }}
      >
        <Background />
        <Controls />
      </ReactFlow>
    </div>
  );
}

export function WhiteboardEditor({ path, text }: EditorProps) {
  return (
    <DataEditor<WhiteboardFile> path={path} text={text} title="Whiteboard" format={DATA_FORMATS.WHITE_BOARD}>
      {(board, change) => {
        const setNote = (id: string, patch: Partial<WhiteboardFile['notes'][number]>, key?: string) =>
          change({ ...board, notes: board.notes.map((note) => (note.id === id ? { ...note, ...patch } : note)) }, key);
        const add = () => {
          let n = board.notes.length + 1;
          while (board.notes.some((note) => note.id === `note-${n}`)) n += 1;
          change({
            ...board,
            notes: [...board.notes, { id: `note-${n}`, text: '', x: 40 * n, y: 40 * n, color: 'yellow' }],
          });
        };
        return (
          <div className="whiteboard">
            <aside className="board-notes">
              <button onClick={add}>+ Note</button>
              {board.notes.map((note) => (
                <div className="board-note-edit" key={note.id}>
                  <textarea
                    aria-label={`Note ${note.id}`}
                    rows={2}
                    value={note.text}
                    onChange={(event) => setNote(note.id, { text: event.target.value }, `note:${note.id}`)}
                  />
                  <select
                    aria-label="Colour"
                    value={note.color}
                    onChange={(event) => setNote(note.id, { color: event.target.value })}
                  >
                    {NOTE_COLOURS.map((colour) => (
                      <option key={colour}>{colour}</option>
                    ))}
                  </select>
                </div>
              ))}
              <p className="muted">
                Drag notes on the board; draw an arrow from a note's edge to another; Delete removes the selection.
              </p>
            </aside>
            <Board board={board} change={change} />
          </div>
        );
      }}
    </DataEditor>
  );
}

export function ProjectPreferencesEditor({ path, text }: EditorProps) {
  return (
    <DataEditor<ProjectPreferencesFile>
      path={path}
      text={text}
      title="Project preferences"
      format={DATA_FORMATS.PREFERENCE}
    >
      {(prefs, change) => {
        const moveLocator = (index: number, by: number) => {
          const order = [...prefs.locatorPreference];
          const [moved] = order.splice(index, 1);
          order.splice(index + by, 0, moved);
          change({ ...prefs, locatorPreference: order });
          track(DATA_EVENTS.updatedLocatorPreference, { locatorPreference: order.join(',') });
        };
        return (
          <>
            <div className="form-grid">
              <label>
                Browser
                <select
                  aria-label="Browser"
                  value={prefs.browser}
                  onChange={(event) => change({ ...prefs, browser: event.target.value })}
                >
                  {BROWSERS.map((browser) => (
                    <option key={browser}>{browser}</option>
                  ))}
                </select>
              </label>
              <label>
                Page load time-out (ms)
                <input
                  aria-label="Page load time-out"
                  type="number"
                  min={1}
                  value={prefs.pageLoadTimeout}
                  onChange={(event) => change({ ...prefs, pageLoadTimeout: Number(event.target.value) }, 'timeout')}
                />
              </label>
              <label>
                Web app kind
                <input
                  aria-label="Web app kind"
                  value={prefs.webAppPreference}
                  placeholder="e.g. flutter"
                  onChange={(event) => change({ ...prefs, webAppPreference: event.target.value }, 'webApp')}
                />
              </label>
              <label className="check">
                <input
                  type="checkbox"
                  checked={prefs.headless}
                  onChange={(event) => change({ ...prefs, headless: event.target.checked })}
                />
                Run without a visible browser
              </label>
            </div>
            <h4 className="editor-heading">Locators the recorder prefers, first to last</h4>
            <ol className="locator-order" aria-label="Locator preference">
              {prefs.locatorPreference.map((locator, index) => (
                <li key={locator}>
                  <span>{locator}</span>
                  <button
                    className="icon"
                    title="Earlier"
                    disabled={index === 0}
                    onClick={() => moveLocator(index, -1)}
                  >
                    ↑
                  </button>
                  <button
                    className="icon"
                    title="Later"
                    disabled={index === prefs.locatorPreference.length - 1}
                    onClick={() => moveLocator(index, 1)}
                  >
                    ↓
                  </button>
                </li>
              ))}
            </ol>
            {prefs.locatorPreference.length < LOCATOR_TYPES.length && (
              <p className="muted">
                Not preferred: {LOCATOR_TYPES.filter((type) => !prefs.locatorPreference.includes(type)).join(', ')}
              </p>
            )}
          </>
        );
      }}
    </DataEditor>
  );
}
