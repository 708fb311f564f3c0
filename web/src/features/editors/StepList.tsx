// Steps as a list a tester reads at a glance: number, action text, the parts as chips, notes
// below. Parts are edited in place, steps are added from the catalog by typing, moved,
// switched off and removed. Shift+click or Shift+↑/↓ selects a run of steps, which may be
// handed to the extract action. Every change hands back the whole list.
import { useId, useState, type KeyboardEvent } from 'react';
import { buildStep, defaultCatalog, type ReadContext, type Step, type StepSyntax } from '../../formats/steps';
import {
  blankValues,
  codeBody,
  codeStep,
  filterSyntaxes,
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
  const catalog = context.catalog ?? defaultCatalog;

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
    if (event.shiftKey && event.key === 'ArrowUp') extendTo(index - 1);
    else if (event.shiftKey && event.key === 'ArrowDown') extendTo(index + 1);
    else if (event.altKey && event.key === 'ArrowUp') move(index, index - 1);
    else if (event.altKey && event.key === 'ArrowDown') move(index, index + 1);
    else if (event.key === 'Delete') remove(index);
    else if (event.key === 'ArrowUp') setSelected(Math.max(0, index - 1));
    else if (event.key === 'ArrowDown') setSelected(Math.min(steps.length - 1, index + 1));
    else if (event.ctrlKey && event.key === '/') replace(index, toggled(steps[index]));
    else if (event.ctrlKey && event.shiftKey && event.key.toLowerCase() === 'e' && run && onExtract)
      onExtract(run[0], run[1]);
    else return;
    event.preventDefault();
  };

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
      <ol>
        {steps.map((step, index) => (
          <li
            key={index}
            className={`step ${selected === index ? 'selected' : ''} ${run && index >= run[0] && index <= run[1] ? 'in-run' : ''} ${step.disabled ? 'disabled' : ''} step-${step.kind}`}
            tabIndex={0}
            data-step={index + 1}
            aria-selected={run !== null && index >= run[0] && index <= run[1]}
            onClick={(event) => (event.shiftKey ? extendTo(index) : setSelected(index))}
            onKeyDown={(event) => onRowKey(event, index)}
            ref={(row) => {
              if (row && selected === index && !editing && row.ownerDocument.activeElement?.tagName !== 'INPUT') {
                row.focus();
              }
            }}
          >
            <span className="step-number">{step.number ?? ''}</span>
            <span className="step-text">
              {stepChips(step, catalog).map((chip, c) =>
                step.kind === 'code' && editingCode === index ? (
                  <CodeInput
                    key={c}
                    initial={codeBody(step, catalog)}
                    error={codeError}
                    onCommit={(body) => commitCode(index, body)}
                    onCancel={() => {
                      setEditingCode(null);
                      setCodeError(null);
                    }}
                  />
                ) : step.kind === 'code' ? (
                  <button
                    key={c}
                    className="chip chip-code"
                    data-chip="code"
                    title="Edit the code"
                    onClick={(event) => {
                      event.stopPropagation();
                      setEditingCode(index);
                    }}
                  >
                    {chip.text}
                  </button>
                ) : editing?.step === index && chip.part !== undefined && editing.part === chip.part ? (
                  <ChipInput
                    key={c}
                    chip={chip}
                    variables={[...parameters, ...variablesBefore(steps, index, catalog)]}
                    initial={inputOfPart(step.parts[chip.part])}
                    onCommit={(value) => {
                      setEditing(null);
                      replace(index, withPart(step, chip.part!, value, context), `part:${index}:${chip.part}`);
                    }}
                    onCancel={() => setEditing(null)}
                  />
                ) : (
                  <ChipView
                    key={c}
                    chip={chip}
                    onEdit={
                      chip.part !== undefined && chip.kind !== 'text'
                        ? () => setEditing({ step: index, part: chip.part! })
                        : undefined
                    }
                  />
                ),
              )}
            </span>
            <span className="step-tools">
              <button title="Move up (Alt+↑)" aria-label="Move up" onClick={() => move(index, index - 1)}>
                ↑
              </button>
              <button title="Move down (Alt+↓)" aria-label="Move down" onClick={() => move(index, index + 1)}>
                ↓
              </button>
              <button
                title="Switch off / on (Ctrl+/)"
                aria-label={step.disabled ? 'Switch on' : 'Switch off'}
                onClick={() => replace(index, toggled(step))}
              >
                {step.disabled ? '○' : '●'}
              </button>
              <button title="Delete (Del)" aria-label="Delete step" onClick={() => remove(index)}>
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
        ))}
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
