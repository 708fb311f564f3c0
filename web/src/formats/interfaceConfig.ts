// The interface's service addresses and OAuth client. The program hands its own
// configuration to the page at start (so KESTRAFIN_CONFIG moves the page with the back end);
// values fixed at build time serve only where the program gave none, e.g. a page opened
// outside the program.

export interface InterfaceConfig {
  development: boolean;
  webAppUrl: string;
  s3BucketUrl: string;
  docsUrl: string;
  downloadPageUrl: string;
  webAppClientId: string;
  webAppClientSecret: string;
  /** The issue tracker project that reports from the Help menu are filed in. */
  issueProjectKey: string;
  /** Where the interface's crash reports go (with the endpoint's public key); empty: none. */
  crashReportEndpoint: string;
  /** The AI service's HTTP address (configured, not called). */
  aiCoreUrl: string;
  /** The AI service's WebSocket address (the key is spelled so). */
  aiWebSockerUrl: string;
  /** The design tool's REST address (version 1), ending in "/". */
  figmaApiUrl: string;
  /** The product-analytics write key; empty: no analytics. */
  segmentWriteKey: string;
  /** Where analytics events are sent (a Segment-compatible collector). */
  analyticsEndpoint: string;
}

export type ConfigText = Exclude<keyof InterfaceConfig, 'development'>;

const TEXT_KEYS: ConfigText[] = [
  'webAppUrl',
  's3BucketUrl',
  'docsUrl',
  'downloadPageUrl',
  'webAppClientId',
  'webAppClientSecret',
  'issueProjectKey',
  'crashReportEndpoint',
  'aiCoreUrl',
  'aiWebSockerUrl',
  'figmaApiUrl',
  'segmentWriteKey',
  'analyticsEndpoint',
];

/** Per key: the program's text when it gave a non-empty one, else the build-time value. */
export function resolveInterfaceConfig(
  fromProgram: unknown,
  buildTime: Record<ConfigText, string>,
): Readonly<InterfaceConfig> {
  const given = typeof fromProgram === 'object' && fromProgram !== null ? (fromProgram as Record<string, unknown>) : {};
  const config: InterfaceConfig = { development: false, ...buildTime };
  for (const key of TEXT_KEYS) {
    const value = given[key];
    if (typeof value === 'string' && value !== '') config[key] = value;
  }
  return Object.freeze(config);
}
