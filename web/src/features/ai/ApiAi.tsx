// The API design helpers above an API file ("Prepare APIs") or an API test case ("Cases for
// APIs"): the user picks what to do and which APIs, sees the progress, can cancel, and gets the
// result in the editor as a change to review.
import { useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../backend/errors';
import { namedApisOf, type NamedApi } from '../../formats/aiApiResults';
import { projectRelativePath } from '../../formats/steps';
import { Modal, notify } from '../../ui';
import type { EditorProps } from '../workspace';
import { AiRunCancelled, runApiTask, type ApiAiHost, type ApiRunProgress } from './apiGenerate';
import { apiAiTasksFor } from './apiTasks';
import { TaskPicker } from './TaskPicker';

type Props = EditorProps & { host: ApiAiHost };

/** The button beside "Generate with AI"; nothing on files the helpers do not fill. */
export function ApiAiButton(props: Props) {
  const [open, setOpen] = useState(false);
  if (apiAiTasksFor(props.fileType).length === 0) return null;
  const onApiFile = props.fileType === 'APIS';
  return (
    <>
      <button
        className="ai-generate"
        data-action="ai-api"
        title={
          onApiFile
            ? 'Prepare, group or count the APIs of this file with the AI service'
            : 'Add test cases for APIs of the project with the AI service'
        }
        onClick={() => setOpen(true)}
      >
        {onApiFile ? '✦ Prepare APIs' : '✦ Cases for APIs'}
      </button>
      {open && <ApiAiDialog {...props} onClose={() => setOpen(false)} />}
    </>
  );
}

/** The APIs the helpers may work on: this file's, or every API file's of the project. */
function useApis({ project, path, fileType, text, host }: Props): { apis?: NamedApi[]; error: string } {
  const [state, setState] = useState<{ apis?: NamedApi[]; error: string }>({ error: '' });
  useEffect(() => {
    let live = true;
    const load = async (): Promise<NamedApi[]> => {
      if (fileType === 'APIS') {
        const relative = projectRelativePath(project.path, path) ?? path;
        return namedApisOf(relative, host.currentText(path) ?? text);
      }
      const files = await host.apiFiles(project.path);
      return files.flatMap(({ file, text: fileText }) => namedApisOf(file, fileText));
    };
    load().then(
      (apis) => live && setState({ apis, error: '' }),
      (failure: unknown) => live && setState({ error: `The project's APIs could not be read: ${errorText(failure)}` }),
    );
    return () => {
      live = false;
    };
  }, [project.path, path, fileType, text, host]);
  return state;
}

function progressText(progress: ApiRunProgress | null): string {
  if (!progress) return 'Asking the AI service…';
  const where = progress.current ? ` API ${progress.done + 1} of ${progress.total}: ${progress.current}.` : '';
  const updates = progress.received > 0 ? ` ${progress.received} update${progress.received === 1 ? '' : 's'}.` : '';
  return `Asking the AI service…${where}${updates}`;
}

function ApiAiDialog(props: Props & { onClose: () => void }) {
  const { project, path, fileType, text: fileText, host, onClose } = props;
  const tasks = apiAiTasksFor(fileType);
  const onApiFile = fileType === 'APIS';
  const [taskId, setTaskId] = useState(tasks[0].id);
  const task = tasks.find((entry) => entry.id === taskId) ?? tasks[0];
  const { apis, error: loadError } = useApis(props);
  const [chosen, setChosen] = useState<Set<string> | null>(null);
  const [filter, setFilter] = useState('');
  const [maxCases, setMaxCases] = useState('');
  const [progress, setProgress] = useState<ApiRunProgress | null>(null);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState('');
  const [result, setResult] = useState('');
  const stop = useRef<AbortController | null>(null);

  // An API file's helpers start with all its APIs chosen; a test case's with none.
  const selected = chosen ?? new Set(onApiFile ? (apis ?? []).map((api) => api.qualifiedName) : []);
  const shown = useMemo(() => {
    const words = filter.trim().toLowerCase();
    return (apis ?? []).filter((entry) => !words || entry.qualifiedName.toLowerCase().includes(words));
  }, [apis, filter]);
  useEffect(() => () => stop.current?.abort(), []);

  const toggle = (name: string, on: boolean) => {
    const next = new Set(selected);
    if (on) next.add(name);
    else next.delete(name);
    setChosen(next);
  };

  const run = async () => {
    const controller = new AbortController();
    stop.current = controller;
    setRunning(true);
    setError('');
    setResult('');
    setProgress(null);
    try {
      const outcome = await runApiTask(host, {
        task,
        apis: (apis ?? []).filter((entry) => selected.has(entry.qualifiedName)),
        path,
        projectId: project.project_uniq_id,
        fileText,
        maxCases: Number(maxCases) > 0 ? Math.floor(Number(maxCases)) : undefined,
        signal: controller.signal,
        onProgress: setProgress,
      });
      if (controller.signal.aborted) return;
      if (outcome.landed) {
        notify(outcome.notice, 'info');
        onClose();
      } else {
        setResult(outcome.notice);
      }
    } catch (failure) {
      if (failure instanceof AiRunCancelled) setResult(failure.message);
      else setError(errorText(failure));
    } finally {
      stop.current = null;
      setRunning(false);
    }
  };

  const title = onApiFile ? 'Prepare APIs with AI' : 'Test cases for APIs with AI';
  return (
    <Modal
      title={title}
      onClose={() => (running ? stop.current?.abort() : onClose())}
      className="ai-dialog ai-api-dialog"
    >
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (!running) void run();
        }}
      >
        <TaskPicker
          label="What to do"
          tasks={tasks}
          value={taskId}
          onChange={(id) => {
            setTaskId(id);
            setResult('');
            setError('');
          }}
          disabled={running}
        />
        <p className="ai-hint muted">{task.hint}</p>
        <fieldset className="ai-api-list" disabled={running}>
          <legend>
            APIs{' '}
            <span className="muted">
              ({selected.size} of {apis?.length ?? 0} chosen)
            </span>
          </legend>
          {!onApiFile && (
            <input
              type="search"
              aria-label="Filter APIs"
              placeholder="Filter APIs"
              value={filter}
              onChange={(event) => setFilter(event.target.value)}
            />
          )}
          <div className="ai-api-choices">
            {loadError && (
              <p className="ai-error" role="alert">
                {loadError}
              </p>
            )}
            {!loadError && apis === undefined && <p className="muted">Reading the project's APIs…</p>}
            {apis?.length === 0 && (
              <p className="muted">
                {onApiFile
                  ? 'This file has no APIs yet.'
                  : 'The project has no APIs yet: add them in an API file first.'}
              </p>
            )}
            {shown.map(({ qualifiedName, api }) => (
              <label key={qualifiedName} className="ai-api-choice">
                <input
                  type="checkbox"
                  checked={selected.has(qualifiedName)}
                  onChange={(event) => toggle(qualifiedName, event.target.checked)}
                />
                <span className="ai-api-method">{String(api.definition.method ?? '')}</span>
                <span>{onApiFile ? api.name : qualifiedName}</span>
                <span className="muted ai-api-path">{String(api.definition.path ?? '')}</span>
              </label>
            ))}
          </div>
          {(apis?.length ?? 0) > 1 && (
            <div className="ai-api-all">
              <button
                type="button"
                className="link"
                onClick={() => setChosen(new Set(shown.map((a) => a.qualifiedName)))}
              >
                Choose all{filter ? ' shown' : ''}
              </button>
              <button type="button" className="link" onClick={() => setChosen(new Set())}>
                Choose none
              </button>
            </div>
          )}
        </fieldset>
        {task.perApi && (
          <label className="ai-max-cases">
            Most cases per API <span className="muted">(empty: as many as the service proposes)</span>
            <input
              type="number"
              min={1}
              value={maxCases}
              onChange={(event) => setMaxCases(event.target.value)}
              disabled={running}
            />
          </label>
        )}
        {running && (
          <p className="ai-progress" role="status">
            {progressText(progress)}
          </p>
        )}
        {result && (
          <p className="ai-result" role="status">
            {result}
          </p>
        )}
        {error && (
          <p className="ai-error" role="alert">
            {error}
          </p>
        )}
        <footer>
          <button type="button" onClick={() => (running ? stop.current?.abort() : onClose())}>
            {running ? 'Cancel' : 'Close'}
          </button>
          <button type="submit" className="primary" disabled={running || selected.size === 0}>
            {running ? 'Working…' : task.lands === 'estimate' ? 'Estimate' : 'Generate'}
          </button>
        </footer>
      </form>
    </Modal>
  );
}
