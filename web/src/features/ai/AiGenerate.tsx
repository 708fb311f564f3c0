// "Generate with AI" above a test case or API file: a dialog that asks the AI service and puts
// the result into the editor for review.
import { useState, type ReactNode } from 'react';
import { errorText } from '../../backend/errors';
import { testCaseTypeOf } from '../../formats/steps';
import { Modal, notify } from '../../ui';
import type { EditorProps } from '../workspace';
import { generate, type GenerationHost } from './generate';
import { aiStore, useAi } from './store';
import { aiTasksFor } from './tasks';
import { TaskPicker } from './TaskPicker';
import './ai.css';

/** `children`: more AI actions for the same file, shown beside the button. */
export function AiGenerateItem(props: EditorProps & { host: GenerationHost; children?: ReactNode }) {
  const tasks = aiTasksFor(props.fileType);
  const openPath = useAi((state) => state.path);
  if (tasks.length === 0) return null;
  return (
    <div className="ai-bar">
      {props.children}
      <button
        className="ai-generate"
        data-action="ai-generate"
        title="Generate steps with the AI service"
        onClick={() => aiStore.getState().open(props.path)}
      >
        ✦ Generate with AI
      </button>
      {openPath === props.path && <AiDialog {...props} />}
    </div>
  );
}

function AiDialog({ path, project, fileType, text: fileText, host }: EditorProps & { host: GenerationHost }) {
  const tasks = aiTasksFor(fileType);
  const [taskId, setTaskId] = useState(tasks[0].id);
  const [text, setText] = useState('');
  const running = useAi((state) => state.running);
  const received = useAi((state) => state.received);
  const error = useAi((state) => state.error);
  const task = tasks.find((entry) => entry.id === taskId) ?? tasks[0];
  const actions = aiStore.getState();

  const run = async () => {
    actions.started();
    try {
      const done = await generate(host, {
        task,
        text,
        path,
        projectId: project.project_uniq_id,
        testCaseType: testCaseTypeOf(path),
        fileText,
        onMessage: actions.progressed,
      });
      actions.finished();
      notify(done, 'info');
    } catch (failure) {
      actions.failed(errorText(failure));
    }
  };

  return (
    <Modal title="Generate with AI" onClose={() => !running && actions.close()} className="ai-dialog">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (!running) void run();
        }}
      >
        {tasks.length > 1 && (
          <TaskPicker label="What to generate" tasks={tasks} value={taskId} onChange={setTaskId} disabled={running} />
        )}
        <label>
          {task.input === 'images' ? 'Screenshots' : 'Input'}
          <textarea
            name="ai-input"
            rows={8}
            value={text}
            placeholder={task.placeholder}
            disabled={running}
            onChange={(event) => setText(event.target.value)}
          />
        </label>
        {running && (
          <p className="ai-progress" role="status">
            Generating… {received > 0 ? `(${received} update${received === 1 ? '' : 's'} received)` : ''}
          </p>
        )}
        {error && (
          <p className="ai-error" role="alert">
            {error}
          </p>
        )}
        <footer>
          <button type="button" onClick={actions.close} disabled={running}>
            Cancel
          </button>
          <button type="submit" className="primary" disabled={running}>
            {running ? 'Generating…' : 'Generate'}
          </button>
        </footer>
      </form>
    </Modal>
  );
}
