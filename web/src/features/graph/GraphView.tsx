// The project's node graph: steps drawn as a tree, edited through the graph store.
import { memo, useEffect, useMemo, useState, type KeyboardEvent } from 'react';
import {
  Background,
  Controls,
  Handle,
  MiniMap,
  Position,
  ReactFlow,
  ReactFlowProvider,
  useReactFlow,
  type Edge,
  type Node,
  type NodeProps,
  type OnBeforeDelete,
} from '@xyflow/react';
import '@xyflow/react/dist/style.css';
import { useStore } from 'zustand';
import type { GraphNodeData } from '../../backend/graph';
import { layoutTree, NODE_HEIGHT, NODE_WIDTH } from './layout';
import type { GraphStore } from './store';
import { testCaseNameProblem } from './testCase';
import type { TestCaseType } from '../../formats/steps';
import './graph.css';

/** Above this many steps the overview map is shown. */
const MINIMAP_FROM = 40;

type StepNode = Node<GraphNodeData & Record<string, unknown>>;

export function stepTitle(data: GraphNodeData): string {
  return data.label || (data.parent_id === '0' ? 'Root' : 'Untitled step');
}

const StepBox = memo(function StepBox({ data, selected, type }: NodeProps<StepNode>) {
  const bound = data.status === '1' && data.file_path !== '';
  return (
    <div
      className={`graph-step${selected ? ' selected' : ''}${type === 'initialNode' ? ' root' : ''}`}
      style={{ width: NODE_WIDTH, height: NODE_HEIGHT }}
      data-step-id={data.id}
      data-parent-id={data.parent_id}
      data-label={data.label}
      title={[data.file_path, data.comment].filter(Boolean).join('\n')}
    >
      {type !== 'initialNode' && <Handle type="target" position={Position.Top} isConnectable={false} />}
      <div className="graph-step-title">{stepTitle(data)}</div>
      <div className="graph-step-meta">
        {bound ? (
          <span className="graph-step-fn">{data.file_path}</span>
        ) : (
          type !== 'initialNode' && <span className="muted">not bound</span>
        )}
        {data.comment && (
          <span className="graph-step-mark" aria-label="Has a comment">
            #
          </span>
        )}
        {data.test_case_path && (
          <span className="graph-step-mark" aria-label="Has a test case">
            TC
          </span>
        )}
      </div>
      <Handle type="source" position={Position.Bottom} isConnectable={false} />
    </div>
  );
});

const nodeTypes = { initialNode: StepBox, customNode: StepBox };

export interface GraphViewProps {
  store: GraphStore;
  /** Opens a bound function or a stored test case in its editor, when the host has one. */
  onOpen?: (what: { kind: 'function' | 'testCase'; name: string }) => void;
}

export function GraphView(props: GraphViewProps) {
  return (
    <ReactFlowProvider>
      <GraphCanvas {...props} />
    </ReactFlowProvider>
  );
}

function GraphCanvas({ store, onOpen }: GraphViewProps) {
  const nodes = useStore(store, (s) => s.nodes);
  const edges = useStore(store, (s) => s.edges);
  const selectedId = useStore(store, (s) => s.selectedId);
  const phase = useStore(store, (s) => s.phase);
  const pending = useStore(store, (s) => s.pending);
  const errors = useStore(store, (s) => s.errors);
  const actions = store.getState();
  const flow = useReactFlow();

  useEffect(() => {
    if (store.getState().phase === 'idle') void store.getState().load();
  }, [store]);

  const positions = useMemo(() => layoutTree(nodes.map((n) => ({ id: n.id, parentId: n.data.parent_id }))), [nodes]);
  const flowNodes: StepNode[] = useMemo(
    () =>
      nodes.map((n) => ({
        id: n.id,
        type: n.type,
        position: positions.get(n.id) ?? { x: 0, y: 0 },
        data: n.data as StepNode['data'],
        selected: n.id === selectedId,
        draggable: false,
        connectable: false,
        deletable: n.type !== 'initialNode',
      })),
    [nodes, positions, selectedId],
  );
  const flowEdges: Edge[] = useMemo(
    () => edges.map((e) => ({ ...e, type: 'smoothstep', selectable: false, deletable: false })),
    [edges],
  );

  // Fit the whole tree once it is first drawn.
  const [fitted, setFitted] = useState(false);
  useEffect(() => {
    if (!fitted && phase === 'ready' && nodes.length > 0) {
      setFitted(true);
      requestAnimationFrame(() => void flow.fitView({ padding: 0.2, maxZoom: 1.2 }));
    }
  }, [fitted, phase, nodes.length, flow]);

  // A small graph is refitted as steps come and go, so that a new step is always in view.
  useEffect(() => {
    if (fitted && nodes.length > 0 && nodes.length <= MINIMAP_FROM) {
      requestAnimationFrame(() => void flow.fitView({ padding: 0.2, maxZoom: 1.2, duration: 150 }));
    }
  }, [fitted, nodes.length, flow]);

  // The Delete key removes through the back end; the canvas never removes anything itself.
  const onBeforeDelete: OnBeforeDelete<StepNode, Edge> = async ({ nodes: doomed }) => {
    for (const n of doomed) await store.getState().deleteNode(n.id);
    return false;
  };

  const selected = nodes.find((n) => n.id === selectedId) ?? null;

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (!selected || event.target instanceof HTMLInputElement || event.target instanceof HTMLTextAreaElement) return;
    if (event.key === 'Enter' || event.key === 'Insert') {
      event.preventDefault();
      void (event.shiftKey ? actions.insertAbove(selected.id) : actions.addChild(selected.id));
    }
  };

  return (
    <div className="graph-view" data-phase={phase} data-busy={pending > 0 || undefined} onKeyDown={onKeyDown}>
      <div className="graph-toolbar" role="toolbar" aria-label="Graph">
        <button
          disabled={!selected}
          onClick={() => selected && void actions.addChild(selected.id)}
          title="Add a step under the selected one (Enter)"
        >
          Add step
        </button>
        <button
          disabled={!selected || selected.type === 'initialNode'}
          onClick={() => selected && void actions.insertAbove(selected.id)}
          title="Insert a step above the selected one (Shift+Enter)"
        >
          Insert above
        </button>
        <button
          disabled={!selected || selected.type === 'initialNode'}
          onClick={() => selected && void actions.deleteNode(selected.id)}
          title="Delete the selected step (Delete)"
        >
          Delete
        </button>
        <button onClick={() => void flow.fitView({ padding: 0.2, duration: 200 })} title="Show the whole graph">
          Fit view
        </button>
        <span className="graph-count muted">
          {nodes.length} {nodes.length === 1 ? 'step' : 'steps'}
          {pending > 0 && ' · saving…'}
        </span>
      </div>
      {errors.length > 0 && (
        <ul className="graph-errors" role="alert">
          {errors.map((text, i) => (
            <li key={`${i}-${text}`}>
              <span>{text}</span>
              <button className="link" aria-label="Dismiss" onClick={() => actions.dismissError(i)}>
                ×
              </button>
            </li>
          ))}
        </ul>
      )}
      <div className="graph-body">
        <div className="graph-canvas">
          {phase === 'loading' && nodes.length === 0 && <p className="graph-note muted">Loading the graph…</p>}
          <ReactFlow<StepNode, Edge>
            nodes={flowNodes}
            edges={flowEdges}
            nodeTypes={nodeTypes}
            minZoom={0.05}
            maxZoom={2}
            nodesDraggable={false}
            nodesConnectable={false}
            elementsSelectable
            onlyRenderVisibleElements={nodes.length > 200}
            onNodeClick={(_, n) => actions.select(n.id)}
            onPaneClick={() => actions.select(null)}
            onBeforeDelete={onBeforeDelete}
            deleteKeyCode={['Delete', 'Backspace']}
            proOptions={{ hideAttribution: true }}
          >
            <Background gap={24} />
            <Controls showInteractive={false} />
            {nodes.length > MINIMAP_FROM && <MiniMap pannable zoomable nodeStrokeWidth={3} />}
          </ReactFlow>
        </div>
        {selected && <StepDetails key={selected.id} store={store} step={selected.data} onOpen={onOpen} />}
      </div>
    </div>
  );
}

function StepDetails({
  store,
  step,
  onOpen,
}: {
  store: GraphStore;
  step: GraphNodeData;
  onOpen?: GraphViewProps['onOpen'];
}) {
  const actions = store.getState();
  const [label, setLabel] = useState(step.label);
  const [comment, setComment] = useState(step.comment);
  const [fn, setFn] = useState(step.file_path);
  const isRoot = step.parent_id === '0';
  const functionName = fn.split(' > ').pop() ?? '';

  return (
    <aside className="graph-details" aria-label="Step">
      <header>
        <h3 title={stepTitle(step)}>{stepTitle(step)}</h3>
        <button className="link" aria-label="Close the step panel" onClick={() => actions.select(null)}>
          ×
        </button>
      </header>
      <label>
        Name
        <input value={label} disabled={isRoot} onChange={(e) => setLabel(e.target.value)} />
      </label>
      <button disabled={isRoot || label === step.label} onClick={() => void actions.rename(step.id, label)}>
        Rename
      </button>
      <label>
        Comment
        <textarea rows={3} value={comment} onChange={(e) => setComment(e.target.value)} />
      </label>
      <button disabled={comment === step.comment} onClick={() => void actions.setComment(step.id, comment)}>
        Save comment
      </button>
      <label>
        Page function
        <input
          value={fn}
          placeholder="folder > page > function"
          disabled={isRoot}
          onChange={(e) => setFn(e.target.value)}
        />
      </label>
      <div className="graph-details-row">
        <button
          disabled={isRoot || fn.trim() === '' || fn === step.file_path}
          onClick={() =>
            void actions.bind(step.id, {
              qualifiedName: fn.trim(),
              label: label || functionName,
              functionArguments: step.function_arguments,
            })
          }
        >
          Bind
        </button>
        <button disabled={step.file_path === ''} onClick={() => void actions.unbind(step.id)}>
          Unbind
        </button>
        {onOpen && step.file_path && (
          <button onClick={() => onOpen({ kind: 'function', name: step.file_path })}>Open function</button>
        )}
      </div>
      {!isRoot && <GenerateTestCase store={store} step={step} />}
      {step.test_case_path && (
        <p className="graph-details-row">
          <span className="muted">Test case:</span> {step.test_case_path}
          {onOpen && <button onClick={() => onOpen({ kind: 'testCase', name: step.test_case_path })}>Open</button>}
          <button onClick={() => void actions.setTestCasePath(step.id, '')}>Clear</button>
        </p>
      )}
    </aside>
  );
}

/** Writes a test case of the steps from the root down to this one and stores it on the step. */
function GenerateTestCase({ store, step }: { store: GraphStore; step: GraphNodeData }) {
  const [name, setName] = useState((step.label || 'path').replace(/[\\/:*?"<>|]+/g, ' ').trim());
  const [type, setType] = useState<TestCaseType>('web');
  const [written, setWritten] = useState<string | null>(null);
  const problem = testCaseNameProblem(name);
  return (
    <fieldset className="graph-generate">
      <legend>Test case of the path to this step</legend>
      <label>
        Name
        <input value={name} onChange={(e) => setName(e.target.value)} placeholder="folder/name" />
      </label>
      <label>
        Type
        <select value={type} onChange={(e) => setType(e.target.value as TestCaseType)}>
          <option value="web">Web</option>
          <option value="mobile">Mobile</option>
        </select>
      </label>
      {problem && name !== '' && <p className="error">{problem}</p>}
      <button
        disabled={problem !== null}
        onClick={() =>
          void store
            .getState()
            .generateTestCase(step.id, name, type)
            .then((stored) => setWritten(stored))
        }
      >
        Generate test case
      </button>
      {written && <p className="muted">Written to test &gt; {written}</p>}
    </fieldset>
  );
}
