// Where features plug into the workspace and the page: one place to add a view, an editor,
// a dock or an item above the open editor (see features/workspace/extensions.ts).
import {
  DependenciesDock,
  RunBar,
  RunFileEditor,
  RunsDock,
  installRunnerHost,
  setTracker,
  shellRunnerHost,
} from './features/runner';
import {
  FileEditor,
  closeEditor,
  hasUnsavedChanges,
  openFromGraph,
  projectIndexOf,
  savedTextOf,
  setEditorTracker,
  useIsDirty,
  useSessions,
} from './features/editors';
import {
  AgentPanel,
  MobileRecorderPanel,
  RecordButton,
  RecorderPanel,
  installRecorderHost,
  shellRecorderHost,
} from './features/recorder';
import { installToolHost } from './features/tools';
import { AiGenerateItem, ApiAiButton, type ApiAiHost, type GenerationHost } from './features/ai';
import {
  CsvImportEditor,
  DesignImport,
  JiraAiGeneration,
  JiraImportEditor,
  shellImportHost,
  shellJiraAiHost,
} from './features/imports';
import { PageAnalysisItem, SiteAnalysis, shellAnalysisHost } from './features/analysis';
import { GitView } from './features/git';
import {
  ConstantsEditor,
  CsvDataEditor,
  DatabaseConnectionEditor,
  DatabaseQueryEditor,
  DeviceCloudEditor,
  EnvironmentFileEditor,
  EnvironmentsSidebar,
  ExcelDataEditor,
  FeatureEditor,
  MobileAppsEditor,
  PreferencesSidebar,
  ProjectPreferencesEditor,
  SecretsEditor,
  TestCaseDataItem,
  TestDataEditor,
  TestDataGroupEditor,
  TestDataSidebar,
  WhiteboardEditor,
  setDataTracker,
} from './features/dataFiles';
import { SearchPanel } from './features/search';
import { errorText } from './backend/errors';
import { readText } from './backend/files';
import { NAV_SECTIONS } from './formats/fileTypes';
import { notify } from './ui';
import { ProjectGraph } from './features/graph';
import type { TrackedEvent } from './formats/analytics';
import { productAnalytics } from './services/analytics';
import { askAi, service } from './services/outside';
import {
  registerEditor,
  registerEditorBarItem,
  registerTabExtension,
  registerView,
  useWorkspace,
  workspaceStore,
  type EditorProps,
  type WorkspaceContext,
} from './features/workspace';

// What the features report goes to the product-analytics client (which sends only while allowed).
const trackUsage = (event: string, properties?: Record<string, unknown>) =>
  productAnalytics.track(event as TrackedEvent, properties);
setTracker(trackUsage);
setEditorTracker(trackUsage);
setDataTracker(trackUsage);

// The helper programs are installed, checked and run through the program itself.
const runnerHost = shellRunnerHost();
export const runner = installRunnerHost(runnerHost);
const recorderHost = shellRecorderHost(runnerHost);
installToolHost(recorderHost);
installRecorderHost(recorderHost);
export { DependenciesDock, RunsDock };

function RunBarItem({ project, path }: EditorProps) {
  const environment = useWorkspace((state) => state.preferences?.environment);
  return <RunBar key={path} projectFolder={project.path} file={path} environment={environment} />;
}
registerEditorBarItem({ id: 'run', Item: RunBarItem });

// Test suites and run profiles open in their form.
registerEditor(['TEST_SUITE', 'RUN_PROFILE'], ({ path }: EditorProps) => <RunFileEditor key={path} file={path} />);

// The Git section shows the version-control view in the main area, read again on every change.
function GitMain({ project }: WorkspaceContext) {
  const changeTick = useWorkspace((state) => state.changeTick);
  return <GitView projectPath={project.path} projectId={project.project_uniq_id} changeTick={changeTick} />;
}
registerView({ id: 'git', label: 'Git', Main: GitMain });

// Every other file opens in the step-language or text editor, with the editor-bar items (Run,
// Test data, Record, AI) in its toolbar; tabs mark unsaved files. A page renamed or deleted in
// its editor closes its tab (and opens the new name).
registerEditor(
  ['*'],
  ({ project, path, text, openFile, barItems }: EditorProps) => (
    <FileEditor
      key={path}
      projectPath={project.path}
      path={path}
      text={text}
      barItems={barItems}
      openFile={openFile}
      onMoved={(from, to) => {
        closeEditor(from);
        workspaceStore.getState().closeTab(from);
        if (to) openFile(to);
        workspaceStore.getState().folderChanged();
      }}
    />
  ),
  { showsBarItems: true },
);

function DirtyMark({ path }: { path: string }) {
  return useIsDirty(path) ? (
    <span className="dirty-mark" aria-label="not saved" title="Not saved">
      {' ●'}
    </span>
  ) : null;
}
registerTabExtension({
  id: 'editors',
  Mark: DirtyMark,
  onClose: closeEditor,
  isDirty: hasUnsavedChanges,
  savedText: savedTextOf,
  onReload: closeEditor,
});

// The project's node graph, from the activity bar. A bound function or a stored test case opens
// in its editor, in the section its folder belongs to.
function GraphMain({ project, openFile }: WorkspaceContext) {
  const open = (path: string) => {
    const relative = path.startsWith(`${project.path}/`) ? path.slice(project.path.length + 1) : path;
    const section = NAV_SECTIONS.find((entry) => entry.folders.some((folder) => relative.startsWith(`${folder}/`)));
    if (section) workspaceStore.getState().showSection(section.id);
    openFile(path);
  };
  return (
    <ProjectGraph
      projectPath={project.path}
      onOpen={(what) => openFromGraph(project.path, what, open).catch((error: unknown) => notify(errorText(error)))}
    />
  );
}
registerView({ id: 'graph', label: 'Graph', Main: GraphMain });

// The web and mobile recorders and the agent sessions, from the activity bar.
registerView({
  id: 'recorder',
  label: 'Recorder',
  order: 50,
  Main: ({ project, openFile }: WorkspaceContext) => (
    <RecorderPanel projectFolder={project.path} projectId={project.project_uniq_id} openFile={openFile} />
  ),
});
registerEditorBarItem({
  id: 'record',
  order: 110,
  Item: ({ project, path }: EditorProps) => (
    <RecordButton
      projectFolder={project.path}
      projectId={project.project_uniq_id}
      file={path}
      onStarted={() => workspaceStore.getState().showSection('recorder')}
    />
  ),
});
registerView({
  id: 'mobile-recorder',
  label: 'Mobile recorder',
  order: 52,
  Main: ({ project, openFile }: WorkspaceContext) => (
    <MobileRecorderPanel projectFolder={project.path} projectId={project.project_uniq_id} openFile={openFile} />
  ),
});
registerView({
  id: 'agent',
  label: 'Agent',
  order: 51,
  Main: ({ project }: WorkspaceContext) => (
    <AgentPanel
      projectFolder={project.path}
      projectId={project.project_uniq_id}
      report={(testSessionId) => runner.getState().agentReportAddress(project.path, testSessionId)}
    />
  ),
});

// AI generation above test cases and API files; the result becomes an unsaved change to review.
const aiHost: GenerationHost = {
  askAi,
  imageToBase64: (url) => service.imageToBase64(url),
  createAiLog: (projectId, stage, credits) => service.createAiLog(projectId, stage, credits),
  track: (event, properties) => productAnalytics.track(event, properties),
  currentText: (path) => useSessions.getState().sessions[path]?.text,
  propose: (path, text) => useSessions.getState().edit(path, text),
};
// The API design helpers read every API file of the project, the open ones as edited.
const apiAiHost: ApiAiHost = {
  ...aiHost,
  async apiFiles(projectPath) {
    const index = await projectIndexOf(projectPath);
    const relativeFiles = [...new Set(index.allApis().map((api) => api.file))].sort();
    return Promise.all(
      relativeFiles.map(async (file) => {
        const absolute = `${projectPath}/${file}`;
        return { file, text: aiHost.currentText(absolute) ?? (await readText(absolute)) };
      }),
    );
  },
};
registerEditorBarItem({
  id: 'ai',
  order: 50,
  Item: (props: EditorProps) => (
    <AiGenerateItem {...props} host={aiHost}>
      <ApiAiButton {...props} host={apiAiHost} />
    </AiGenerateItem>
  ),
});

// Import configurations open in their forms; pages from a design come from the activity bar.
const importHost = shellImportHost();
registerEditor(['IMPORT_CONFIG'], (props: EditorProps) => (
  <JiraImportEditor key={props.path} {...props} host={importHost} />
));
registerEditor(['CSV_IMPORT_CONFIG'], (props: EditorProps) => (
  <CsvImportEditor key={props.path} {...props} host={importHost} />
));
registerView({
  id: 'design-import',
  label: 'Design',
  order: 60,
  Main: (context: WorkspaceContext) => <DesignImport {...context} host={importHost} />,
});
// Test cases the AI service writes from an issue, reviewed before they are saved.
const jiraAiHost = shellJiraAiHost(importHost);
registerView({
  id: 'jira-ai',
  label: 'Jira AI',
  order: 61,
  Main: (context: WorkspaceContext) => <JiraAiGeneration {...context} host={jiraAiHost} />,
});

// Site and page analysis by the AI service: pages to choose and name, or elements added to the
// open page as an unsaved change.
const analysisHost = shellAnalysisHost({ currentText: aiHost.currentText, propose: aiHost.propose });
registerView({
  id: 'site-analysis',
  label: 'Site analysis',
  order: 62,
  Main: (context: WorkspaceContext) => <SiteAnalysis {...context} host={analysisHost} />,
});
registerEditorBarItem({
  id: 'page-analysis',
  order: 51,
  Item: (props: EditorProps) => <PageAnalysisItem {...props} host={analysisHost} />,
});

// The project's data files open in their forms; their sections list them (the Environments
// section its fixed files, the Test Data section its trees and the resource files).
const dataEditors: [string[], (props: EditorProps) => JSX.Element][] = [
  [['ENVIRONMENT'], (props) => <EnvironmentFileEditor key={props.path} {...props} />],
  [['URL_CONSTANTS', 'CONSTANTS'], (props) => <ConstantsEditor key={props.path} {...props} />],
  [['SECRETS'], (props) => <SecretsEditor key={props.path} {...props} />],
  [['MOBILE_APPS'], (props) => <MobileAppsEditor key={props.path} {...props} />],
  [['DEVICE_CLOUD'], (props) => <DeviceCloudEditor key={props.path} {...props} />],
  [['TEST_DATA'], (props) => <TestDataEditor key={props.path} {...props} />],
  [['TEST_DATA_GROUP'], (props) => <TestDataGroupEditor key={props.path} {...props} />],
  [['CSV_DATA'], (props) => <CsvDataEditor key={props.path} {...props} />],
  [['EXCEL_DATA'], (props) => <ExcelDataEditor key={props.path} {...props} />],
  [['DATABASE'], (props) => <DatabaseConnectionEditor key={props.path} {...props} />],
  [['DATABASE_QUERY'], (props) => <DatabaseQueryEditor key={props.path} {...props} />],
  [['FEATURE'], (props) => <FeatureEditor key={props.path} {...props} />],
  [['WHITE_BOARD'], (props) => <WhiteboardEditor key={props.path} {...props} />],
  [['PREFERENCE'], (props) => <ProjectPreferencesEditor key={props.path} {...props} />],
];
for (const [types, Editor] of dataEditors) registerEditor(types, Editor);
registerView({ id: 'environments', label: 'Environments', Sidebar: EnvironmentsSidebar });
registerView({ id: 'test_data', label: 'Test Data', Sidebar: TestDataSidebar });
registerView({ id: 'project_preferences', label: 'Preferences', order: 200, Sidebar: PreferencesSidebar });
registerEditorBarItem({ id: 'test-data', order: 50, Item: TestCaseDataItem });
// Search in files, from the activity bar: results open in the editor tabs.
registerView({ id: 'search', label: 'Search', order: 110, Sidebar: SearchPanel });
