// The editors of the project's data files (environments, constants, secrets, mobile apps,
// device clouds, test data, data stores, database connections, features, whiteboards, project
// preferences) and the side panels of their sections.
export { EnvironmentFileEditor, ConstantsEditor, SecretsEditor, MobileAppsEditor } from './EnvironmentEditors';
export { DeviceCloudEditor } from './DeviceCloudEditor';
export {
  TestDataEditor,
  TestDataGroupEditor,
  CsvDataEditor,
  ExcelDataEditor,
  DatabaseConnectionEditor,
  DatabaseQueryEditor,
} from './TestDataEditors';
export { FeatureEditor, WhiteboardEditor, ProjectPreferencesEditor } from './ProjectEditors';
export { EnvironmentsSidebar, TestDataSidebar, PreferencesSidebar } from './Sidebars';
export { TestCaseDataItem } from './TestCaseData';
export { DATA_EVENTS, setDataTracker } from './analytics';
