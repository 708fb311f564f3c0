// Steps as a list a tester reads at a glance: number, action text, the parts as chips, notes
// below. Parts are edited in place, steps are added from the catalog by typing, moved (Alt+↑/↓
// or by drag), switched off and removed; Ctrl+F finds a step by its text. Shift+click or
// Shift+↑/↓ selects a run of steps, which may be handed to the extract action. Every change
// hands back the whole list. A test case may hold thousands of steps: only the rows in view
// are drawn, and a row is drawn again only when its step or its state changes.
import { memo, useId, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent } from 'react';
import {
  buildStep,
  defaultCatalog,
  type Catalog,
  type ReadContext,
  type Step,
  type StepSyntax,
} from '../../formats/steps';
import { useRowWindow } from './rowWindow';
import {
  blankValues,
  codeBody,
  codeStep,
  filterSyntaxes,
  findStep,
  inputOfPart,
  moved,
  pickableSyntaxes,
  reread,
  stepChips,
  toggled,
  variablesBefore,
  withPart,
  type Chip,
} from './stepView';

const DRAG_TYPE = 'application/x-kestrafin-step';

/** What a row asks of its list; one object for the list's life, so rows need not redraw for it. */
export interface RowActions {
  click(index: number, extend: boolean): void;
  key(event: KeyboardEvent, index: number): void;
  move(from: number, to: number): void;
  remove(index: number): void;
  toggle(index: number): void;
  editPart(index: number, part: number): void;
  commitPart(index: number, part: number, value: string): void;
  cancelPart(): void;
  editCode(index: number): void;
  commitCode(index: number, body: string): void;
  cancelCode(): void;
  drag(index: number | null): void;
  dragOver(index: number): boolean;
  drop(index: number): void;
  /** Where the row at `index` starts in the list, as the rows stand now. */
  topOf(index: number): number;
}

export function StepList({
  steps,
  context,
  onChange,
  label = 'Steps',
  onExtract,
  parameters = [],
}: {
  steps: Step[];
  context: ReadContext;
  /** `key` groups edits of one field for undo. */
  onChange: (steps: Step[], key?: string) => void;
  label?: string;
  /** Turns the selected run of steps, [start, end] inclusive, into calls of page functions. */
  onExtract?: (start: number, end: number) => void;
  /** Names the steps may refer to besides the variables of earlier steps (a function's parameters). */
  parameters?: readonly string[];
}) {
  const [selected, setSelectedOnly] = useState<number | null>(null);
  // The other end of a run selected with Shift; the same as `selected` for one step.
  const [anchor, setAnchor] = useState<number | null>(null);
  const setSelected = (index: number | null) => {
    setSelectedOnly(index);
    setAnchor(index);
  };
  const extendTo = (index: number) => {
    if (index < 0 || index >= steps.length) return;
    if (anchor === null) setAnchor(selected ?? index);
    setSelectedOnly(index);
  };
  const run = selectedRun(selected, anchor, steps.length);
  const [editing, setEditing] = useState<{ step: number; part: number } | null>(null);
  const [editingCode, setEditingCode] = useState<number | null>(null);
  const [codeError, setCodeError] = useState<string | null>(null);
  const [dropAt, setDropAt] = useState<number | null>(null);
  const dragged = useRef<number | null>(null);
  const [finding, setFinding] = useState(false);
  const catalog = context.catalog ?? defaultCatalog;
  // A step copied with another number (one was inserted above it) keeps its row's height.
  const rows = useRowWindow(steps, { keyOf: (step) => step.parts });

  const replace = (index: number, step: Step, key?: string) =>
    onChange(
      steps.map((s, i) => (i === index ? step : s)),
      key,
    );
  const move = (from: number, to: number) => {
    if (to < 0 || to >= steps.length) return;
    onChange(moved(steps, from, to));
    setSelected(to);
  };
  const remove = (index: number) => {
    onChange(steps.filter((_, i) => i !== index));
    setSelected(steps.length > 1 ? Math.min(index, steps.length - 2) : null);
  };
  const add = (syntax: StepSyntax) => {
    const step = reread(buildStep(syntax.key, blankValues(syntax), { catalog }), context);
    const at = selected === null ? steps.length : selected + 1;
    onChange([...steps.slice(0, at), step, ...steps.slice(at)]);
    setSelected(at);
    const firstSlot = step.parts.findIndex((part) => part.type !== 'action' && part.type !== 'comparator');
    if (firstSlot >= 0) setEditing({ step: at, part: firstSlot });
  };

  const addCode = () => {
    const at = selected === null ? steps.length : selected + 1;
    onChange([...steps.slice(0, at), codeStep('', context), ...steps.slice(at)]);
    setSelected(at);
    setEditingCode(at);
  };
  const commitCode = (index: number, body: string) => {
    try {
      replace(index, codeStep(body, context), `code:${index}`);
      setEditingCode(null);
      setCodeError(null);
    } catch (error) {
      setCodeError(error instanceof Error ? error.message : String(error));
    }
  };

  const onRowKey = (event: KeyboardEvent, index: number) => {
    if (event.target !== event.currentTarget) return;
    const command = event.ctrlKey || event.metaKey;
    if (event.shiftKey && event.key === 'ArrowUp') extendTo(index - 1);
    else if (event.shiftKey && event.key === 'ArrowDown') extendTo(index + 1);
    else if (event.altKey && event.key === 'ArrowUp') move(index, index - 1);
    else if (event.altKey && event.key === 'ArrowDown') move(index, index + 1);
    else if (event.key === 'Delete') remove(index);
    else if (event.key === 'ArrowUp') setSelected(Math.max(0, index - 1));
    else if (event.key === 'ArrowDown') setSelected(Math.min(steps.length - 1, index + 1));
    else if (event.key === 'Home') setSelected(0);
    else if (event.key === 'End') setSelected(steps.length - 1);
    else if (command && event.key === '/') replace(index, toggled(steps[index]));
    else if (command && event.key.toLowerCase() === 'f') setFinding(true);
    else if (command && event.shiftKey && event.key.toLowerCase() === 'e' && run && onExtract)
      onExtract(run[0], run[1]);
    else return;
    event.preventDefault();
  };

  // The rows call through one object that always reaches this drawing's handlers.
  const latest = useRef<RowActions>(null as unknown as RowActions);
  latest.current = {
    click: (index, extend) => (extend ? extendTo(index) : setSelected(index)),
    key: onRowKey,
    move,
    remove,
    toggle: (index) => replace(index, toggled(steps[index])),
    editPart: (index, part) => setEditing({ step: index, part }),
    commitPart: (index, part, value) => {
      setEditing(null);
      replace(index, withPart(steps[index], part, value, context), `part:${index}:${part}`);
    },
    cancelPart: () => setEditing(null),
    editCode: setEditingCode,
    commitCode,
    cancelCode: () => {
      setEditingCode(null);
      setCodeError(null);
    },
    drag: (index) => {
      dragged.current = index;
      if (index === null) setDropAt(null);
    },
    dragOver: (index) => {
      if (dragged.current === null) return false;
      setDropAt(index);
      return true;
    },
    drop: (index) => {
      const from = dragged.current;
      dragged.current = null;
      setDropAt(null);
      if (from !== null && from !== index) move(from, index);
    },
    topOf: rows.topOf,
  };
  const actions = useMemo(
    () =>
      Object.fromEntries(
        Object.keys(latest.current).map((name) => [
          name,
          (...args: unknown[]) => (latest.current[name as keyof RowActions] as (...a: unknown[]) => unknown)(...args),
        ]),
      ) as unknown as RowActions,
    [],
  );

  // The rows in view, and those that hold the focus or an edit wherever they are.
  const drawn = new Set<number>();
  for (let index = rows.first; index < rows.last; index += 1) drawn.add(index);
  for (const index of [selected, editing?.step, editingCode]) {
    if (index !== null && index !== undefined && index < steps.length) drawn.add(index);
  }

  return (
    <div className="step-list" aria-label={label}>
      {onExtract && run && (
        <div className="step-selection" role="toolbar" aria-label="Selected steps">
          <span className="muted">
            {run[0] === run[1] ? `Step ${run[0] + 1} selected` : `Steps ${run[0] + 1}–${run[1] + 1} selected`}
            {run[0] === run[1] && ' · Shift+click or Shift+↑/↓ selects more'}
          </span>
          <button
            title="Replace with a call of a page function (Ctrl+Shift+E)"
            onClick={() => onExtract(run[0], run[1])}
          >
            Extract to function…
          </button>
        </div>
      )}
      {finding && (
        <StepFinder
          steps={steps}
          catalog={catalog}
          from={selected ?? 0}
          onFound={setSelected}
          onClose={() => setFinding(false)}
        />
      )}
      <ol ref={rows.list} style={{ height: rows.height() }}>
        {[...drawn]
          .sort((a, b) => a - b)
          .map((index) => {
            const step = steps[index];
            const inRun = run !== null && index >= run[0] && index <= run[1];
            return (
              <StepRow
                key={index}
                step={step}
                index={index}
                selected={selected === index}
                inRun={inRun}
                takeFocus={selected === index && !editing && editingCode === null && !finding}
                dropTarget={dropAt === index}
                editingPart={editing?.step === index ? editing.part : undefined}
                editingCode={editingCode === index}
                codeError={editingCode === index ? codeError : null}
                variables={
                  editing?.step === index ? [...parameters, ...variablesBefore(steps, index, catalog)] : undefined
                }
                catalog={catalog}
                actions={actions}
              />
            );
          })}
      </ol>
      <div className="step-adders">
        <StepPicker syntaxes={pickableSyntaxes(context.testCaseType, catalog)} onPick={add} />
        <button title="Add a block of code lines" onClick={addCode}>
          + Code
        </button>
      </div>
    </div>
  );
}

/** One step's row; drawn again only when one of its own props changes. */
export const StepRow = memo(function StepRow({
  step,
  index,
  selected,
  inRun,
  takeFocus,
  dropTarget,
  editingPart,
  editingCode,
  codeError,
  variables,
  catalog,
  actions,
}: {
  step: Step;
  index: number;
  selected: boolean;
  inRun: boolean;
  /** The row takes the focus (the selected row while nothing is edited). */
  takeFocus: boolean;
  dropTarget: boolean;
  editingPart?: number;
  editingCode: boolean;
  codeError: string | null;
  variables?: readonly string[];
  catalog: Catalog;
  actions: RowActions;
}) {
  const row = useRef<HTMLLIElement>(null);
  // A newly selected row is shown, and takes the focus unless a field holds it.
  useLayoutEffect(() => {
    const element = row.current;
    if (!selected || !element) return;
    element.scrollIntoView?.({ block: 'nearest' });
    if (takeFocus && element.ownerDocument.activeElement?.tagName !== 'INPUT') element.focus({ preventScroll: true });
  }, [selected, takeFocus]);
  const editable = editingPart === undefined && !editingCode;
  const classes = ['step', `step-${step.kind}`];
  if (selected) classes.push('selected');
  if (inRun) classes.push('in-run');
  if (step.disabled) classes.push('disabled');
  if (dropTarget) classes.push('drop-target');

  return (
    <li
      ref={row}
      className={classes.join(' ')}
      // Placed when first drawn; the list moves it when rows above it change height.
      style={{ top: actions.topOf(index) }}
      tabIndex={0}
      data-index={index}
      data-step={index + 1}
      aria-selected={inRun}
      draggable={editable}
      onClick={(event) => actions.click(index, event.shiftKey)}
      onKeyDown={(event) => actions.key(event, index)}
      onDragStart={(event: DragEvent) => {
        actions.drag(index);
        event.dataTransfer?.setData(DRAG_TYPE, String(index));
        if (event.dataTransfer) event.dataTransfer.effectAllowed = 'move';
      }}
      onDragOver={(event: DragEvent) => {
        if (actions.dragOver(index)) event.preventDefault();
      }}
      onDrop={(event: DragEvent) => {
        event.preventDefault();
        actions.drop(index);
      }}
      onDragEnd={() => actions.drag(null)}
    >
      <span className="step-number">{step.number ?? ''}</span>
      <span className="step-text">
        {stepChips(step, catalog).map((chip, c) =>
          step.kind === 'code' && editingCode ? (
            <CodeInput
              key={c}
              initial={codeBody(step, catalog)}
              error={codeError}
              onCommit={(body) => actions.commitCode(index, body)}
              onCancel={actions.cancelCode}
            />
          ) : step.kind === 'code' ? (
            <button
              key={c}
              className="chip chip-code"
              data-chip="code"
              title="Edit the code"
              onClick={(event) => {
                event.stopPropagation();
                actions.editCode(index);
              }}
            >
              {chip.text}
            </button>
          ) : editingPart !== undefined && chip.part === editingPart ? (
            <ChipInput
              key={c}
              chip={chip}
              variables={variables ?? []}
              initial={inputOfPart(step.parts[chip.part])}
              onCommit={(value) => actions.commitPart(index, editingPart, value)}
              onCancel={actions.cancelPart}
            />
          ) : (
            <ChipView
              key={c}
              chip={chip}
              onEdit={
                chip.part !== undefined && chip.kind !== 'text' ? () => actions.editPart(index, chip.part!) : undefined
              }
            />
          ),
        )}
      </span>
      <span className="step-tools">
        <button title="Move up (Alt+↑)" aria-label="Move up" onClick={() => actions.move(index, index - 1)}>
          ↑
        </button>
        <button title="Move down (Alt+↓)" aria-label="Move down" onClick={() => actions.move(index, index + 1)}>
          ↓
        </button>
        <button
          title="Switch off / on (Ctrl+/)"
          aria-label={step.disabled ? 'Switch on' : 'Switch off'}
          onClick={() => actions.toggle(index)}
        >
          {step.disabled ? '○' : '●'}
        </button>
        <button title="Delete (Del)" aria-label="Delete step" onClick={() => actions.remove(index)}>
          ✕
        </button>
      </span>
      {step.notes.length > 0 && (
        <ul className="step-notes">
          {step.notes.map((note) => (
            <li key={note} role="alert">
              {note}
            </li>
          ))}
        </ul>
      )}
    </li>
  );
});

/** "Find in steps": the next step whose text holds what is typed is selected and shown. */
function StepFinder({
  steps,
  catalog,
  from,
  onFound,
  onClose,
}: {
  steps: readonly Step[];
  catalog: Catalog;
  from: number;
  onFound: (index: number) => void;
  onClose: () => void;
}) {
  const [query, setQuery] = useState('');
  const [missing, setMissing] = useState(false);
  const go = (text: string, start: number, backwards = false) => {
    if (text.trim() === '') return setMissing(false);
    const found = findStep(steps, text, start, backwards, catalog);
    setMissing(found < 0);
    if (found >= 0) onFound(found);
  };
  return (
    <div className="step-finder" role="search">
      <input
        type="search"
        aria-label="Find in steps"
        placeholder="Find in steps (Enter: next, Shift+Enter: previous, Esc: close)"
        autoFocus
        value={query}
        aria-invalid={missing || undefined}
        onChange={(event) => {
          setQuery(event.target.value);
          go(event.target.value, from);
        }}
        onKeyDown={(event) => {
          event.stopPropagation();
          if (event.key === 'Enter') go(query, event.shiftKey ? from - 1 : from + 1, event.shiftKey);
          else if (event.key === 'Escape') onClose();
          else return;
          event.preventDefault();
        }}
      />
      {missing && <span className="muted">No step holds "{query}"</span>}
      <button aria-label="Close find" onClick={onClose}>
        ✕
      </button>
    </div>
  );
}

/** The selected run [first, last], or null; positions past the list's end are dropped. */
export function selectedRun(selected: number | null, anchor: number | null, length: number): [number, number] | null {
  if (selected === null || selected >= length) return null;
  const other = anchor === null || anchor >= length ? selected : anchor;
  return [Math.min(selected, other), Math.max(selected, other)];
}

function ChipView({ chip, onEdit }: { chip: Chip; onEdit?: () => void }) {
  if (chip.kind === 'text') return <span className="step-action">{chip.text}</span>;
  const empty = chip.text === '';
  return (
    <button
      className={`chip chip-${chip.kind} ${empty ? 'empty' : ''}`}
      data-chip={chip.kind}
      title={chip.placeholder ?? chip.kind}
      onClick={(event) => {
        event.stopPropagation();
        onEdit?.();
      }}
      disabled={!onEdit}
    >
      {empty ? (chip.placeholder ?? chip.kind) : chip.text}
    </button>
  );
}

function CodeInput({
  initial,
  error,
  onCommit,
  onCancel,
}: {
  initial: string;
  error: string | null;
  onCommit: (body: string) => void;
  onCancel: () => void;
}) {
  const [body, setBody] = useState(initial);
  return (
    <span className="code-input" onClick={(event) => event.stopPropagation()}>
      <textarea
        aria-label="Code lines"
        autoFocus
        spellCheck={false}
        rows={Math.min(16, Math.max(3, body.split('\n').length + 1))}
        value={body}
        onChange={(event) => setBody(event.target.value)}
        onKeyDown={(event) => {
          event.stopPropagation();
          if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) onCommit(body);
          else if (event.key === 'Escape') onCancel();
        }}
      />
      <span className="muted">
        One line each; "::" before a step line makes it a step. Ctrl+Enter keeps, Esc cancels.
      </span>
      {error && (
        <span className="error" role="alert">
          {error}
        </span>
      )}
      <span>
        <button onClick={() => onCommit(body)}>Done</button>
      </span>
    </span>
  );
}

function ChipInput({
  chip,
  initial,
  variables,
  onCommit,
  onCancel,
}: {
  chip: Chip;
  initial: string;
  /** Offered as "::name::" while typing. */
  variables: readonly string[];
  onCommit: (value: string) => void;
  onCancel: () => void;
}) {
  const [value, setValue] = useState(initial);
  const listId = useId();
  return (
    <>
      {variables.length > 0 && (
        <datalist id={listId}>
          {[...new Set(variables)].map((name) => (
            <option key={name} value={`::${name}::`} />
          ))}
        </datalist>
      )}
      <input
        list={variables.length > 0 ? listId : undefined}
        className={`chip-input chip-${chip.kind}`}
        aria-label={chip.placeholder ?? chip.kind}
        placeholder={chip.placeholder}
        autoFocus
        value={value}
        size={Math.max(8, value.length + 1)}
        onClick={(event) => event.stopPropagation()}
        onChange={(event) => setValue(event.target.value)}
        onBlur={() => onCommit(value)}
        onKeyDown={(event) => {
          event.stopPropagation();
          if (event.key === 'Enter') onCommit(value);
          else if (event.key === 'Escape') onCancel();
        }}
      />
    </>
  );
}

/** "Add a step": typing filters the catalog; Enter takes the highlighted entry. */
export function StepPicker({ syntaxes, onPick }: { syntaxes: StepSyntax[]; onPick: (syntax: StepSyntax) => void }) {
  const [query, setQuery] = useState('');
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const found = open ? filterSyntaxes(syntaxes, query, 12) : [];
  const pick = (syntax: StepSyntax | undefined) => {
    if (!syntax) return;
    onPick(syntax);
    setQuery('');
    setOpen(false);
  };
  return (
    <div className="step-picker">
      <input
        aria-label="Add a step"
        placeholder="+ Add a step: type an action (Open URL, Click, Verify…)"
        value={query}
        onFocus={() => setOpen(true)}
        onBlur={() => setTimeout(() => setOpen(false), 150)}
        onChange={(event) => {
          setQuery(event.target.value);
          setActive(0);
          setOpen(true);
        }}
        onKeyDown={(event) => {
          if (event.key === 'ArrowDown') setActive((a) => Math.min(found.length - 1, a + 1));
          else if (event.key === 'ArrowUp') setActive((a) => Math.max(0, a - 1));
          else if (event.key === 'Enter') pick(found[active]);
          else if (event.key === 'Escape') setOpen(false);
          else return;
          event.preventDefault();
        }}
      />
      {open && found.length > 0 && (
        <ul className="picker-list" role="listbox">
          {found.map((syntax, i) => (
            <li
              key={syntax.key}
              role="option"
              aria-selected={i === active}
              className={i === active ? 'active' : ''}
              onMouseDown={(event) => {
                event.preventDefault();
                pick(syntax);
              }}
            >
              <span className="picker-action">{syntax.parts[0]?.value}</span>
              <span className="muted"> {syntax.name}</span>
              <span className="picker-category">{syntax.category}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
