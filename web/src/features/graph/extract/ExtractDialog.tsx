// The dialog that turns selected steps of a test case into calls: either of existing page
// functions that the back end proposes (each checked against the full steps), or of a new
// function made from the selection.
import { useEffect, useMemo, useState } from 'react';
import type { CandidateFunction, CandidateQuery } from '../../../backend/graph';
import { buildSyntaxPatterns, type TestCaseType } from '../../../formats/steps/catalog';
import { EXTRACT_EVENTS, noAnalytics, type Analytics } from './analytics';
import { parameterCandidates, planNewFunction, type NewFunctionPlan, type ParameterCandidate } from './newFunction';
import {
  checkProposal,
  defaultChoice,
  replaceRuns,
  searchableSteps,
  stepKey,
  toggleChoice,
  type CheckedProposal,
  type FunctionLoader,
  type StepLike,
} from './proposals';
import './extract.css';

export interface PageChoice {
  /** The page's " > " name, as calls name it. */
  qualifiedName: string;
  /** The page file. */
  path: string;
}

export interface ExtractDialogProps<T extends StepLike> {
  /** The selected steps, in test case order (comments included). */
  selection: T[];
  testCaseType: TestCaseType;
  search: (query: CandidateQuery) => Promise<CandidateFunction[]>;
  loadFunction: FunctionLoader;
  /** Pages the new function may go to; the user may also limit the search to some of them. */
  pages: PageChoice[];
  /** The placeholder of a syntax's part, to name parameters after. */
  placeholder: (syntaxKey: string, part: number) => string | undefined;
  /** Writes the new function into its page; rejects with a text the dialog shows. */
  saveFunction: (page: PageChoice, plan: NewFunctionPlan) => Promise<void>;
  /** Hands the steps that take the selection's place back to the editor. */
  onReplace: (steps: (T | StepLike)[]) => void;
  onClose: () => void;
  analytics?: Analytics;
}

type Search =
  | { phase: 'searching' }
  | { phase: 'done'; offered: CheckedProposal[]; refused: { proposal: CandidateFunction; reason: string }[] };

/** The run by the numbers its steps have in the test case (by place in the selection without them). */
function runLabel(p: CheckedProposal, steps: StepLike[]): string {
  const first = steps[p.start]?.number ?? p.start + 1;
  const last = steps[p.end - 1]?.number ?? p.end;
  return first === last ? `step ${first}` : `steps ${first}–${last}`;
}

export function ExtractDialog<T extends StepLike>(props: ExtractDialogProps<T>) {
  const { selection, testCaseType, pages, analytics = noAnalytics } = props;
  const steps = useMemo(() => searchableSteps(selection), [selection]);
  const [tab, setTab] = useState<'existing' | 'new'>('existing');
  const [limitTo, setLimitTo] = useState<string[]>([]);
  const [search, setSearch] = useState<Search>({ phase: 'searching' });
  const [chosen, setChosen] = useState<Set<number>>(new Set());
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    analytics.track(EXTRACT_EVENTS.opened, { steps: steps.length, testCaseType });
    // Once, when the dialog opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    let current = true;
    setSearch({ phase: 'searching' });
    void (async () => {
      const query: CandidateQuery = {
        testSteps: steps.map(stepKey),
        syntaxPatterns: buildSyntaxPatterns(testCaseType),
        testCaseType,
        pages: limitTo.length > 0 ? limitTo : undefined,
      };
      const proposals = await props.search(query).catch(() => []);
      const offered: CheckedProposal[] = [];
      const refused: { proposal: CandidateFunction; reason: string }[] = [];
      for (const proposal of proposals) {
        const check = await checkProposal(proposal, steps, props.loadFunction).catch((e: unknown) => ({
          ok: false as const,
          reason: String(e),
        }));
        if (check.ok) offered.push(check.checked);
        else refused.push({ proposal, reason: check.reason });
      }
      if (!current) return;
      setSearch({ phase: 'done', offered, refused });
      setChosen(defaultChoice(offered));
    })();
    return () => {
      current = false;
    };
    // The search runs again for other steps or pages, not for new callbacks.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [steps, testCaseType, limitTo]);

  const offered = search.phase === 'done' ? search.offered : [];

  return (
    <div className="extract-backdrop" role="presentation" onKeyDown={(e) => e.key === 'Escape' && props.onClose()}>
      <div className="extract-dialog" role="dialog" aria-modal="true" aria-label="Extract steps">
        <header>
          <h2>Extract {steps.length === 1 ? '1 step' : `${steps.length} steps`}</h2>
          <div role="tablist">
            <button role="tab" aria-selected={tab === 'existing'} onClick={() => setTab('existing')}>
              Use existing functions
            </button>
            <button role="tab" aria-selected={tab === 'new'} onClick={() => setTab('new')}>
              Save as new function
            </button>
          </div>
        </header>
        {error && (
          <p className="error" role="alert">
            {error}
          </p>
        )}
        {tab === 'existing' ? (
          <section>
            <details>
              <summary>Search in {limitTo.length === 0 ? 'all pages' : `${limitTo.length} pages`}</summary>
              <select
                multiple
                aria-label="Pages to search"
                value={limitTo}
                onChange={(e) => setLimitTo(Array.from(e.target.selectedOptions, (o) => o.value))}
              >
                {pages.map((p) => (
                  <option key={p.path} value={p.path}>
                    {p.qualifiedName}
                  </option>
                ))}
              </select>
            </details>
            {search.phase === 'searching' && <p className="muted">Looking for functions that do these steps…</p>}
            {search.phase === 'done' && offered.length === 0 && (
              <p className="muted">No existing function does these steps.</p>
            )}
            <ul className="extract-proposals">
              {offered.map((p, i) => (
                <li key={`${p.proposal.funcName}-${p.start}-${p.end}`}>
                  <label>
                    <input
                      type="checkbox"
                      checked={chosen.has(i)}
                      onChange={() => setChosen(toggleChoice(offered, chosen, i))}
                    />
                    <span className="extract-fn">{p.proposal.funcName}</span>
                    <span className="muted">{runLabel(p, steps)}</span>
                  </label>
                  {p.args.length > 0 && (
                    <div className="extract-args muted">
                      {p.paramNames
                        .map(
                          (name, j) =>
                            `${name} = ${p.args[j]?.isVariable ? `::${p.args[j].value}::` : (p.args[j]?.value ?? '')}`,
                        )
                        .join(', ')}
                    </div>
                  )}
                </li>
              ))}
            </ul>
            {search.phase === 'done' && search.refused.length > 0 && (
              <details className="extract-refused">
                <summary>{search.refused.length} proposals do not fit</summary>
                <ul>
                  {search.refused.map((r) => (
                    <li key={`${r.proposal.funcName}-${r.proposal.startIdx}-${r.proposal.endIdx}`}>
                      {r.proposal.funcName}: {r.reason}
                    </li>
                  ))}
                </ul>
              </details>
            )}
            <footer>
              <button onClick={props.onClose}>Cancel</button>
              <button
                className="primary"
                disabled={chosen.size === 0}
                onClick={() =>
                  props.onReplace(
                    replaceRuns(
                      selection,
                      [...chosen].map((i) => offered[i]),
                    ),
                  )
                }
              >
                Replace with calls
              </button>
            </footer>
          </section>
        ) : (
          <NewFunctionForm {...props} steps={steps} onError={setError} />
        )}
      </div>
    </div>
  );
}

function NewFunctionForm<T extends StepLike>(
  props: ExtractDialogProps<T> & { steps: StepLike[]; onError: (text: string | null) => void },
) {
  const { steps, pages, analytics = noAnalytics } = props;
  const candidates = useMemo(() => parameterCandidates(steps, props.placeholder), [steps, props.placeholder]);
  const [name, setName] = useState('');
  const [pagePath, setPagePath] = useState(pages[0]?.path ?? '');
  const [params, setParams] = useState<(ParameterCandidate & { use: boolean })[]>(() =>
    candidates.map((c) => ({ ...c, use: true })),
  );
  const [saving, setSaving] = useState(false);
  const page = pages.find((p) => p.path === pagePath);
  const plan = planNewFunction(
    steps,
    name,
    page?.qualifiedName ?? '',
    params.filter((p) => p.use),
  );
  const problems = [...plan.problems, ...(page ? [] : ['Choose the page the function goes to'])];

  const save = async () => {
    if (!page || problems.length > 0) return;
    analytics.track(EXTRACT_EVENTS.saved, { steps: steps.length, parameters: plan.fn.params.length });
    setSaving(true);
    props.onError(null);
    try {
      await props.saveFunction(page, plan);
    } catch (failure) {
      props.onError(`Could not save the function: ${failure instanceof Error ? failure.message : String(failure)}`);
      setSaving(false);
      return;
    }
    props.onReplace([plan.call]);
  };

  return (
    <section className="extract-new">
      <label>
        Name
        <input value={name} autoFocus onChange={(e) => setName(e.target.value)} placeholder="Sign in" />
      </label>
      <label>
        Page
        <select value={pagePath} onChange={(e) => setPagePath(e.target.value)}>
          {pages.map((p) => (
            <option key={p.path} value={p.path}>
              {p.qualifiedName}
            </option>
          ))}
        </select>
      </label>
      {params.length > 0 && (
        <fieldset>
          <legend>Parameters</legend>
          {params.map((p, i) => (
            <div key={`${p.step}:${p.part}`} className="extract-param">
              <input
                type="checkbox"
                aria-label={`Make "${p.value}" a parameter`}
                checked={p.use}
                onChange={() => setParams(params.map((q, j) => (j === i ? { ...q, use: !q.use } : q)))}
              />
              <input
                value={p.name}
                disabled={!p.use}
                aria-label="Parameter name"
                onChange={(e) => setParams(params.map((q, j) => (j === i ? { ...q, name: e.target.value } : q)))}
              />
              <span className="muted" title={p.value}>
                = {p.value}
              </span>
            </div>
          ))}
        </fieldset>
      )}
      {name !== '' && problems.length > 0 && <p className="error">{problems[0]}</p>}
      <footer>
        <button onClick={props.onClose}>Cancel</button>
        <button className="primary" disabled={saving || problems.length > 0} onClick={() => void save()}>
          Save function
        </button>
      </footer>
    </section>
  );
}
