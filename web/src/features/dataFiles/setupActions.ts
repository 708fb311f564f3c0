// The runner's set-up commands these screens start (the database connection and query tests,
// the device manager). They belong to the runner feature; it plugs them in here with
// setSetupActions. Until it does, the buttons say the action is not available.
export interface ConnectionTest {
  connectionType: string;
  host: string;
  port: string;
  username: string;
  /** Opened from the file's sealed password just for this call. */
  password: string;
  database: string;
  serviceName: string;
  projectPath: string;
  /** The connection file. */
  file: string;
}

export interface QueryTest {
  /** The query with its parameters filled in. */
  query: string;
  connectionFile: string;
  projectPath: string;
  /** The query file. */
  file: string;
}

export interface SetupOutcome {
  ok: boolean;
  message: string;
}

export interface SetupActions {
  testConnection?: (test: ConnectionTest) => Promise<SetupOutcome>;
  testQuery?: (test: QueryTest) => Promise<SetupOutcome>;
  /** The device manager of a mobile project (emulators, the mobile tool check). */
  DeviceManager?: React.ComponentType<{ projectPath: string; onClose: () => void }>;
}

let actions: SetupActions = {};

export function setSetupActions(next: SetupActions): void {
  actions = { ...actions, ...next };
}

export function setupActions(): SetupActions {
  return actions;
}

export const NOT_AVAILABLE = 'Not available yet: the runner has not offered this action.';
