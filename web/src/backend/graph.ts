// Typed wrappers of the node-graph commands. Each reply is decoded here, once; the rest of the
// interface works with the records below and never sees the raw JSON.
import type { CommandArgs, CommandName, CommandReplies, JsonValue } from '../generated/protocol';
import { functionNodeUpdate } from './project';
import { send } from './request';

/** The one call the wrappers need, typed by the protocol table; tests hand in a recording fake. */
export type InvokeFn = <C extends CommandName>(command: C, args: CommandArgs[C]) => Promise<CommandReplies[C]>;

/** A step of the graph joined with its function node, as `initial_nodes` answers it. */
export interface GraphNodeData {
  /** The test step's row id (decimal text); also the graph node's id. */
  id: string;
  label: string;
  /** The function node's row id (decimal text); sent back as a number when the node is bound. */
  fn_id: string;
  /** The function node's key, chosen by the interface when the node was added. */
  node_id: string;
  parent_id: string;
  status: string;
  /** Qualified name of the page function the node is bound to, or empty. */
  file_path: string;
  function_arguments: unknown[];
  test_case_path: string;
  comment: string;
}

export type GraphNodeType = 'initialNode' | 'customNode';

export interface GraphNode {
  id: string;
  type: GraphNodeType;
  data: GraphNodeData;
}

export interface GraphEdge {
  id: string;
  source: string;
  target: string;
}

export interface FunctionNodeRecord {
  id: number;
  node_id: string;
  label: string;
  file_path: string;
  status: string;
  function_arguments: unknown[];
}

/** One proposal of `get_candidate_fns`: the run [startIdx, endIdx) of the steps, counted from 1. */
export interface CandidateFunction {
  startIdx: number;
  endIdx: number;
  funcName: string;
  filepath: string;
  dependencies: string[];
}

/** The columns of a function node the interface may change. */
export interface FunctionNodeChanges {
  label?: string;
  status?: string;
  file_path?: string;
  function_arguments?: unknown[];
}

export type StepColumn = 'comment' | 'test_case_path';

export class ReplyShapeError extends Error {
  constructor(command: string, what: string) {
    super(`${command}: unexpected reply (${what})`);
    this.name = 'ReplyShapeError';
  }
}

type Fields = Record<string, unknown>;

function object(command: string, value: unknown): Fields {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new ReplyShapeError(command, 'an object was expected');
  }
  return value as Fields;
}

function list(command: string, value: unknown): unknown[] {
  if (!Array.isArray(value)) throw new ReplyShapeError(command, 'a list was expected');
  return value;
}

function text(command: string, fields: Fields, key: string): string {
  const value = fields[key];
  if (typeof value !== 'string') throw new ReplyShapeError(command, `${key} is not a text`);
  return value;
}

function integer(command: string, value: unknown, key = 'value'): number {
  if (typeof value !== 'number' || !Number.isSafeInteger(value)) {
    throw new ReplyShapeError(command, `${key} is not an integer`);
  }
  return value;
}

function decodeNode(value: unknown): GraphNode {
  const command = 'initial_nodes';
  const node = object(command, value);
  const data = object(command, node.data);
  const args = data.function_arguments;
  return {
    id: text(command, node, 'id'),
    type: node.type === 'initialNode' ? 'initialNode' : 'customNode',
    data: {
      id: text(command, data, 'id'),
      label: text(command, data, 'label'),
      fn_id: text(command, data, 'fn_id'),
      node_id: text(command, data, 'node_id'),
      parent_id: text(command, data, 'parent_id'),
      status: text(command, data, 'status'),
      file_path: text(command, data, 'file_path'),
      function_arguments: Array.isArray(args) ? args : [],
      test_case_path: text(command, data, 'test_case_path'),
      comment: text(command, data, 'comment'),
    },
  };
}

function decodeEdge(value: unknown): GraphEdge {
  const command = 'initial_edges';
  const edge = object(command, value);
  return {
    id: text(command, edge, 'id'),
    source: text(command, edge, 'source'),
    target: text(command, edge, 'target'),
  };
}

function decodeFunctionNode(command: string, value: unknown): FunctionNodeRecord {
  const row = object(command, value);
  const args = row.function_arguments;
  return {
    id: integer(command, row.id, 'id'),
    node_id: text(command, row, 'node_id'),
    label: text(command, row, 'label'),
    file_path: text(command, row, 'file_path'),
    status: text(command, row, 'status'),
    function_arguments: Array.isArray(args) ? args : [],
  };
}

function decodeCandidate(value: unknown): CandidateFunction {
  const command = 'get_candidate_fns';
  const row = object(command, value);
  const dependencies = list(command, row.dependencies ?? []).filter((d): d is string => typeof d === 'string');
  return {
    startIdx: integer(command, row.startIdx, 'startIdx'),
    endIdx: integer(command, row.endIdx, 'endIdx'),
    funcName: text(command, row, 'funcName'),
    filepath: text(command, row, 'filepath'),
    dependencies,
  };
}

/** A failure reply is a plain text; keep it as the error's message so it can be shown as is. */
async function call<C extends CommandName>(invoke: InvokeFn, command: C, args: CommandArgs[C]): Promise<unknown> {
  try {
    return await invoke(command, args);
  } catch (failure) {
    if (failure instanceof Error) throw failure;
    throw new Error(typeof failure === 'string' ? failure : JSON.stringify(failure));
  }
}

export interface CandidateQuery {
  testSteps: string[];
  syntaxPatterns: Record<string, string>;
  testCaseType: string;
  /** Only when the user named the page files to search. */
  pages?: string[];
}

export function createGraphBackend(invoke: InvokeFn) {
  return {
    async initialNodes(projPath: string): Promise<GraphNode[]> {
      return list('initial_nodes', await call(invoke, 'initial_nodes', { projPath })).map(decodeNode);
    },
    async initialEdges(projPath: string): Promise<GraphEdge[]> {
      return list('initial_edges', await call(invoke, 'initial_edges', { projPath })).map(decodeEdge);
    },
    async createInitialNode(projPath: string): Promise<void> {
      await call(invoke, 'create_initial_node', { projPath, nodeId: '1', nodeName: 'Root' });
    },
    /** Creates a function node; answers its row id. */
    async createFunction(projPath: string, fnId: string, fnName: string): Promise<number> {
      return integer('create_functions', await call(invoke, 'create_functions', { projPath, fnId, fnName }));
    },
    /** Puts a step for function node `nodeId` under `parentId`; answers the step's row id. */
    async createNode(projPath: string, nodeId: string, parentId: string): Promise<number> {
      return integer('create_nodes', await call(invoke, 'create_nodes', { projPath, nodeId, parentId }));
    },
    async updateParentIds(projPath: string, parentId: string, changeIds: string[]): Promise<void> {
      await call(invoke, 'update_node_parent_ids', { projPath, parentId, changeIds });
    },
    /** Removes every step of the function node with key `id`. */
    async deleteNodes(projPath: string, id: string): Promise<void> {
      await call(invoke, 'delete_nodes', { projPath, id });
    },
    async deleteFunction(projPath: string, id: string): Promise<void> {
      await call(invoke, 'delete_functions', { projPath, id });
    },
    async updateStep(projPath: string, nodeId: string, updateColumn: StepColumn, updateValue: string): Promise<void> {
      await call(invoke, 'update_node_values', { projPath, updateColumn, updateValue, nodeId });
    },
    /** Changes columns of the function node whose row id is `fnId` (sent as a JSON number). */
    async updateFunctionNode(projPath: string, fnId: string | number, changes: FunctionNodeChanges): Promise<void> {
      const updatedParams = functionNodeUpdate({ ...changes, fn_id: fnId }) as Record<string, JsonValue>;
      await call(invoke, 'update_fnnodes_by_id', { projPath, updatedParams });
    },
    /** Clears (or sets) the test case of every step of a function node. */
    async updateTestCasePath(projPath: string, nodeId: string, newValue: string): Promise<void> {
      await call(invoke, 'update_test_case_path', { projPath, newValue, nodeId });
    },
    async findFunctions(projPath: string, name: string): Promise<FunctionNodeRecord[]> {
      const reply = list('find_functions', await call(invoke, 'find_functions', { projPath, name }));
      return reply.map((row) => decodeFunctionNode('find_functions', row));
    },
    async findFunctionsInFiles(projPath: string, filePath: string): Promise<FunctionNodeRecord[]> {
      const command = 'find_functions_in_files';
      return list(command, await call(invoke, command, { projPath, filePath })).map((row) =>
        decodeFunctionNode(command, row),
      );
    },
    /** Proposals of existing functions for a run of steps; a rejected call counts as none. */
    async candidateFunctions(projPath: string, query: CandidateQuery): Promise<CandidateFunction[]> {
      const args: CommandArgs['get_candidate_fns'] = {
        projPath,
        testSteps: query.testSteps,
        syntaxPatterns: query.syntaxPatterns,
        testCaseType: query.testCaseType,
      };
      if (query.pages && query.pages.length > 0) args.pages = query.pages;
      let reply: unknown;
      try {
        reply = await call(invoke, 'get_candidate_fns', args);
      } catch {
        return [];
      }
      return list('get_candidate_fns', reply).map(decodeCandidate);
    },
  };
}

export type GraphBackend = ReturnType<typeof createGraphBackend>;

/** The wrappers bound to the real shell. */
export const graphBackend: GraphBackend = createGraphBackend(send);
