// A recording stand-in for the shell's invoke that keeps the two node tables in memory the way
// the back end does, for tests and the benchmark. An entry of `failures` (changeable at any
// time) makes that command reject with its text.
import type { FunctionNodeRecord, InvokeFn } from '../../backend/graph';
import type { CommandName } from '../../backend/request';
import type { LayoutInput } from './layout';

export interface RecordedCall {
  cmd: CommandName;
  args: Record<string, unknown>;
}

type FunctionRow = FunctionNodeRecord;

interface StepRow {
  id: number;
  parent_id: string;
  function_node_id: string;
  test_case_path: string;
  comment: string;
}

export function fakeGraphInvoke(failures: Partial<Record<CommandName, string>> = {}) {
  const calls: RecordedCall[] = [];
  const functions: FunctionRow[] = [];
  const steps: StepRow[] = [];
  let nextFn = 1;
  let nextStep = 1;

  const insertFunction = (nodeId: string, label: string) => {
    if (functions.some((f) => f.node_id === nodeId)) throw 'UNIQUE constraint failed: function_nodes.node_id';
    functions.push({
      id: nextFn,
      node_id: nodeId,
      label,
      file_path: '',
      status: label === 'Root' ? '1' : '0',
      function_arguments: [],
    });
    return nextFn++;
  };
  const insertStep = (parentId: string, nodeId: string) => {
    steps.push({ id: nextStep, parent_id: parentId, function_node_id: nodeId, test_case_path: '', comment: '' });
    return nextStep++;
  };

  const handlers: Partial<Record<CommandName, (a: Record<string, string> & Record<string, unknown>) => unknown>> = {
    initial_nodes: () => {
      const byKey = new Map(functions.map((fn) => [fn.node_id, fn]));
      return steps.flatMap((s) => {
        const f = byKey.get(s.function_node_id);
        if (!f) return [];
        const id = String(s.id);
        return [
          {
            id,
            type: s.id === 1 ? 'initialNode' : 'customNode',
            position: { x: 0, y: 0 },
            data: {
              id,
              label: f.label,
              fn_id: String(f.id),
              node_id: f.node_id,
              parent_id: s.parent_id,
              status: f.status,
              file_path: f.file_path,
              function_arguments: f.function_arguments,
              test_case_path: s.test_case_path,
              comment: s.comment,
            },
          },
        ];
      });
    },
    initial_edges: () =>
      steps.map((s) => ({ id: `${s.parent_id}->${s.id}`, source: s.parent_id, target: String(s.id) })),
    create_initial_node: (a) => {
      insertFunction(a.nodeId, a.nodeName);
      insertStep('0', a.nodeId);
      return null;
    },
    create_functions: (a) => insertFunction(a.fnId, a.fnName),
    create_nodes: (a) => insertStep(a.parentId, a.nodeId),
    update_node_parent_ids: (a) => {
      for (const s of steps) if ((a.changeIds as unknown as string[]).includes(String(s.id))) s.parent_id = a.parentId;
      return null;
    },
    delete_nodes: (a) => {
      for (let i = steps.length - 1; i >= 0; i--) if (steps[i].function_node_id === a.id) steps.splice(i, 1);
      return null;
    },
    delete_functions: (a) => {
      const i = functions.findIndex((f) => f.node_id === a.id);
      if (i >= 0) functions.splice(i, 1);
      return null;
    },
    update_node_values: (a) => {
      const s = steps.find((row) => String(row.id) === a.nodeId);
      if (s) (s as unknown as Record<string, string>)[a.updateColumn] = a.updateValue;
      return null;
    },
    update_fnnodes_by_id: (a) => {
      const params = a.updatedParams as unknown as Record<string, unknown>;
      if (typeof params.fn_id !== 'number') return null; // the back end ignores a text id
      const f = functions.find((row) => row.id === params.fn_id);
      if (f)
        for (const [k, v] of Object.entries(params))
          if (k !== 'fn_id') (f as unknown as Record<string, unknown>)[k] = v;
      return null;
    },
  };

  const invoke: InvokeFn = async (cmd, args) => {
    calls.push({ cmd, args: structuredClone(args) });
    if (failures[cmd] !== undefined) throw failures[cmd];
    const handler = handlers[cmd];
    if (!handler) throw `command ${cmd} not found`;
    return handler(args as Record<string, string>) as never;
  };

  return { invoke, calls, functions, steps, failures };
}

/** A tree of `size` steps under step "1", each parent drawn at random (fixed seed). */
export function randomTree(size: number, seed = 7): LayoutInput[] {
  let state = seed;
  const next = () => (state = (state * 16807) % 2147483647) / 2147483647;
  const items: LayoutInput[] = [{ id: '1', parentId: '0' }];
  for (let i = 2; i <= size; i++) items.push({ id: String(i), parentId: String(1 + Math.floor(next() * (i - 1))) });
  return items;
}

/** Fills the fake's tables with the tree (step ids and function rows as the back end would give them). */
export function seedTree(fake: ReturnType<typeof fakeGraphInvoke>, items: LayoutInput[]): void {
  items.forEach((item, i) => {
    const key = i === 0 ? '1' : `n${item.id}`;
    fake.functions.push({
      id: i + 1,
      node_id: key,
      label: i === 0 ? 'Root' : `Step ${item.id}`,
      file_path: '',
      status: i === 0 ? '1' : '0',
      function_arguments: [],
    });
    fake.steps.push({
      id: Number(item.id),
      parent_id: item.parentId,
      function_node_id: key,
      test_case_path: '',
      comment: '',
    });
  });
}
