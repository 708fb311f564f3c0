// The extract dialog started from a run of a test case's steps: proposals come from the back
// end's candidate search, are checked against the page files, and the chosen calls (or the call of
// a new function written into its page) take the run's place in the test case.
import { useMemo } from 'react';
import { graphBackend, type GraphBackend } from '../../backend/graph';
import {
  defaultCatalog,
  type Catalog,
  type ProjectIndex,
  type ReadContext,
  type Step,
  type TestCaseType,
} from '../../formats/steps';
import { ExtractDialog, type StepLike } from '../graph';
import { EDITOR_EVENTS, track } from './analytics';
import { functionLoader, pageChoices, shellFiles, withNewFunction, type ExtractFiles } from './extractSteps';
import { refreshIndex } from './projectIndex';
import { isDirty, useSessions } from './sessions';
import { reread } from './stepView';

export function StepExtract({
  projectPath,
  index,
  context,
  selection,
  onReplace,
  onClose,
  backend = graphBackend,
  io = shellFiles,
}: {
  projectPath: string;
  index: ProjectIndex;
  context: ReadContext & { testCaseType: TestCaseType };
  selection: Step[];
  onReplace: (steps: Step[]) => void;
  onClose: () => void;
  backend?: GraphBackend;
  io?: ExtractFiles;
}) {
  const { testCaseType } = context;
  const catalog: Catalog = context.catalog ?? defaultCatalog;
  const loadFunction = useMemo(
    () => functionLoader(projectPath, index, testCaseType, io, catalog),
    [projectPath, index, testCaseType, io, catalog],
  );
  const pages = useMemo(() => pageChoices(projectPath, index, testCaseType), [projectPath, index, testCaseType]);

  return (
    <ExtractDialog<Step>
      selection={selection}
      testCaseType={testCaseType}
      search={(query) => backend.candidateFunctions(projectPath, query)}
      loadFunction={loadFunction}
      pages={pages}
      placeholder={(key, part) => catalog.syntax(key)?.parts[part]?.placeholder}
      saveFunction={async (page, plan) => {
        // An open page with unsaved changes would overwrite the new function on its next save.
        const open = useSessions.getState().sessions[page.path];
        if (isDirty(open)) throw new Error(`${page.qualifiedName} has unsaved changes: save or undo them first`);
        const text = withNewFunction(await io.read(page.path), page, plan, testCaseType, index, catalog);
        await io.write(page.path, text);
        if (open) useSessions.getState().saved(page.path, text);
        track(EDITOR_EVENTS.addedFunction, { from: 'extract', parameters: plan.fn.params.length });
        await refreshIndex(projectPath, [page.path]);
      }}
      onReplace={(steps) =>
        onReplace(steps.map((step: Step | StepLike) => reread({ notes: [], ...step } as Step, context)))
      }
      onClose={onClose}
      analytics={{ track }}
    />
  );
}
