// The node graph of the open project: what is drawn, and the actions that change it. Every
// action runs the back end's commands first and changes the drawn graph only for the parts the
// back end accepted; every failure text goes into `errors` for the view to show.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { GraphBackend, GraphEdge, GraphNode, GraphNodeData } from '../../backend/graph';
import type { TestCaseType } from '../../formats/steps';
import { writePathTestCase } from './testCase';

export const ROOT_NODE_ID = '1';

export interface FunctionBinding {
  /** The qualified name (" > " form) of the page function. */
  qualifiedName: string;
  /** The name the node shows; the function's own name unless the user gave another. */
  label: string;
  functionArguments: unknown[];
}

export interface GraphState {
  projPath: string;
  phase: 'idle' | 'loading' | 'ready' | 'failed';
  nodes: GraphNode[];
  edges: GraphEdge[];
  selectedId: string | null;
  /** Failure texts not yet dismissed, oldest first. */
  errors: string[];
  /** Operations queued or running; the view shows progress while it is above 0. */
  pending: number;

  load(): Promise<void>;
  select(id: string | null): void;
  /** Adds an empty step under `parentId`; answers the new step's id, or null when refused. */
  addChild(parentId: string): Promise<string | null>;
  /** Adds an empty step between `childId` and its parent. */
  insertAbove(childId: string): Promise<string | null>;
  deleteNode(id: string): Promise<boolean>;
  setComment(id: string, comment: string): Promise<boolean>;
  setTestCasePath(id: string, testCasePath: string): Promise<boolean>;
  /**
   * Writes a test case of the steps from the root down to `id` and stores it on that step;
   * answers the stored path, or null when nothing was written.
   */
  generateTestCase(id: string, name: string, testCaseType: TestCaseType): Promise<string | null>;
  rename(id: string, label: string): Promise<boolean>;
  bind(id: string, binding: FunctionBinding): Promise<boolean>;
  unbind(id: string): Promise<boolean>;
  dismissError(index: number): void;
}

export interface GraphStoreOptions {
  backend: GraphBackend;
  projPath: string;
  /** A key for a new function node; unique within the project. */
  newKey?: () => string;
  /** Writes the test case of a path; answers where it went, in the stored form. */
  writeTestCase?: (path: GraphNode[], name: string, testCaseType: TestCaseType) => Promise<string>;
}

/** 16 random hex digits, with the time in front so keys also sort by creation. */
export function randomNodeKey(): string {
  const bytes = new Uint8Array(8);
  globalThis.crypto.getRandomValues(bytes);
  const random = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  return `${Date.now().toString(36)}-${random}`;
}

function messageOf(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return typeof failure === 'string' ? failure : JSON.stringify(failure);
}

/** Edges from each shown step to its shown parent. */
export function edgesOf(nodes: GraphNode[]): GraphEdge[] {
  const shown = new Set(nodes.map((n) => n.id));
  return nodes
    .filter((n) => shown.has(n.data.parent_id))
    .map((n) => ({ id: `${n.data.parent_id}->${n.id}`, source: n.data.parent_id, target: n.id }));
}

/** The steps from the root down to `id`, in order (empty when `id` is not shown). */
export function pathFromRoot(nodes: GraphNode[], id: string): GraphNode[] {
  const byId = new Map(nodes.map((n) => [n.id, n]));
  const path: GraphNode[] = [];
  const seen = new Set<string>();
  for (let node = byId.get(id); node && !seen.has(node.id); node = byId.get(node.data.parent_id)) {
    seen.add(node.id);
    path.unshift(node);
  }
  return path;
}

function emptyData(id: string, fnId: number, key: string, parentId: string): GraphNodeData {
  return {
    id,
    label: '',
    fn_id: String(fnId),
    node_id: key,
    parent_id: parentId,
    status: '0',
    file_path: '',
    function_arguments: [],
    test_case_path: '',
    comment: '',
  };
}

export type GraphStore = StoreApi<GraphState>;

export function createGraphStore({
  backend,
  projPath,
  newKey = randomNodeKey,
  writeTestCase = (path, name, type) => writePathTestCase(projPath, path, name, type),
}: GraphStoreOptions): GraphStore {
  // Operations run one after another, in the order the user asked for them: each one reads the
  // graph as the previous one left it.
  let queue: Promise<unknown> = Promise.resolve();

  return createStore<GraphState>()((set, get) => {
    function fail(what: string, failure: unknown): void {
      set((s) => ({ errors: [...s.errors, `${what}: ${messageOf(failure)}`] }));
    }

    function enqueue<T>(operation: () => Promise<T>): Promise<T> {
      set((s) => ({ pending: s.pending + 1 }));
      const run = queue.then(operation).finally(() => set((s) => ({ pending: s.pending - 1 })));
      queue = run.catch(() => undefined);
      return run;
    }

    function node(id: string): GraphNode | undefined {
      return get().nodes.find((n) => n.id === id);
    }

    function replaceNodes(nodes: GraphNode[]): void {
      set({ nodes, edges: edgesOf(nodes) });
    }

    function patchData(id: string, patch: Partial<GraphNodeData>): void {
      replaceNodes(get().nodes.map((n) => (n.id === id ? { ...n, data: { ...n.data, ...patch } } : n)));
    }

    /** create_functions then create_nodes; the new step is drawn only when both succeeded. */
    async function createStep(parentId: string, what: string): Promise<GraphNode | null> {
      const key = newKey();
      let fnId: number;
      try {
        fnId = await backend.createFunction(projPath, key, '');
      } catch (failure) {
        fail(what, failure);
        return null;
      }
      let stepId: number;
      try {
        stepId = await backend.createNode(projPath, key, parentId);
      } catch (failure) {
        fail(what, failure);
        // Without its step the function node would never be shown again: take it back.
        await backend.deleteFunction(projPath, key).catch(() => undefined);
        return null;
      }
      const id = String(stepId);
      const created: GraphNode = {
        id,
        type: id === ROOT_NODE_ID ? 'initialNode' : 'customNode',
        data: emptyData(id, fnId, key, parentId),
      };
      replaceNodes([...get().nodes, created]);
      return created;
    }

    /** Runs one back-end change and applies `patch` to the drawn step only when it was accepted. */
    function changeStep(
      id: string,
      what: string,
      send: (n: GraphNode) => Promise<void>,
      patch: Partial<GraphNodeData>,
    ) {
      return enqueue(async () => {
        const target = node(id);
        if (!target) {
          fail(what, `step ${id} is not in the graph`);
          return false;
        }
        try {
          await send(target);
        } catch (failure) {
          fail(what, failure);
          return false;
        }
        patchData(id, patch);
        return true;
      });
    }

    return {
      projPath,
      phase: 'idle',
      nodes: [],
      edges: [],
      selectedId: null,
      errors: [],
      pending: 0,

      load: () =>
        enqueue(async () => {
          set({ phase: 'loading' });
          try {
            let nodes = await backend.initialNodes(projPath);
            let edges = await backend.initialEdges(projPath);
            if (nodes.length === 0) {
              await backend.createInitialNode(projPath);
              nodes = await backend.initialNodes(projPath);
              edges = await backend.initialEdges(projPath);
            }
            const shown = new Set(nodes.map((n) => n.id));
            set({ nodes, edges: edges.filter((e) => shown.has(e.source) && shown.has(e.target)), phase: 'ready' });
          } catch (failure) {
            set({ phase: 'failed' });
            fail('Could not load the graph', failure);
          }
        }),

      select: (id) => set({ selectedId: id }),

      addChild: (parentId) =>
        enqueue(async () => {
          if (!node(parentId)) {
            fail('Could not add a step', `step ${parentId} is not in the graph`);
            return null;
          }
          const created = await createStep(parentId, 'Could not add a step');
          if (created) set({ selectedId: created.id });
          return created?.id ?? null;
        }),

      insertAbove: (childId) =>
        enqueue(async () => {
          const what = 'Could not insert a step';
          const child = node(childId);
          if (!child || !node(child.data.parent_id)) {
            fail(what, child ? 'the root step has no step above it' : `step ${childId} is not in the graph`);
            return null;
          }
          const created = await createStep(child.data.parent_id, what);
          if (!created) return null;
          set({ selectedId: created.id });
          try {
            await backend.updateParentIds(projPath, created.id, [childId]);
          } catch (failure) {
            fail(what, failure);
            return created.id;
          }
          patchData(childId, { parent_id: created.id });
          return created.id;
        }),

      deleteNode: (id) =>
        enqueue(async () => {
          const what = 'Could not delete the step';
          const target = node(id);
          if (!target) {
            fail(what, `step ${id} is not in the graph`);
            return false;
          }
          if (target.type === 'initialNode' || !node(target.data.parent_id)) {
            fail(what, 'the root step cannot be deleted');
            return false;
          }
          const parentId = target.data.parent_id;
          const children = get().nodes.filter((n) => n.data.parent_id === id);
          try {
            await backend.updateParentIds(
              projPath,
              parentId,
              children.map((c) => c.id),
            );
          } catch (failure) {
            fail(what, failure);
            return false;
          }
          const moved = new Set(children.map((c) => c.id));
          replaceNodes(
            get().nodes.map((n) => (moved.has(n.id) ? { ...n, data: { ...n.data, parent_id: parentId } } : n)),
          );
          try {
            await backend.deleteNodes(projPath, target.data.node_id);
          } catch (failure) {
            fail(what, failure);
            return false;
          }
          // The back end removed every step of this function node.
          replaceNodes(get().nodes.filter((n) => n.data.node_id !== target.data.node_id));
          if (get().selectedId === id) set({ selectedId: parentId });
          try {
            await backend.deleteFunction(projPath, target.data.node_id);
          } catch (failure) {
            fail(what, failure);
            return false;
          }
          return true;
        }),

      setComment: (id, comment) =>
        changeStep(id, 'Could not save the comment', (n) => backend.updateStep(projPath, n.id, 'comment', comment), {
          comment,
        }),

      setTestCasePath: (id, testCasePath) =>
        changeStep(
          id,
          'Could not store the test case',
          (n) => backend.updateStep(projPath, n.id, 'test_case_path', testCasePath),
          { test_case_path: testCasePath },
        ),

      generateTestCase: (id, name, testCaseType) =>
        enqueue(async () => {
          const path = pathFromRoot(get().nodes, id);
          if (path.length === 0) {
            fail('Could not write the test case', `step ${id} is not in the graph`);
            return null;
          }
          let stored: string;
          try {
            stored = await writeTestCase(path, name, testCaseType);
          } catch (failure) {
            fail('Could not write the test case', failure);
            return null;
          }
          try {
            await backend.updateStep(projPath, id, 'test_case_path', stored);
          } catch (failure) {
            fail(`The test case ${stored} was written but not stored on the step`, failure);
            return stored;
          }
          patchData(id, { test_case_path: stored });
          return stored;
        }),

      rename: (id, label) =>
        changeStep(
          id,
          'Could not rename the step',
          (n) => backend.updateFunctionNode(projPath, n.data.fn_id, { label }),
          { label },
        ),

      bind: (id, binding) => {
        const changes = {
          label: binding.label,
          status: '1',
          file_path: binding.qualifiedName,
          function_arguments: binding.functionArguments,
        };
        return changeStep(
          id,
          'Could not bind the function',
          (n) => backend.updateFunctionNode(projPath, n.data.fn_id, changes),
          changes,
        );
      },

      unbind: (id) => {
        const changes = { status: '0', file_path: '', function_arguments: [] };
        return changeStep(
          id,
          'Could not unbind the function',
          (n) => backend.updateFunctionNode(projPath, n.data.fn_id, changes),
          changes,
        );
      },

      dismissError: (index) => set((s) => ({ errors: s.errors.filter((_, i) => i !== index) })),
    };
  });
}
