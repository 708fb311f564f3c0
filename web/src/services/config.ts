// The interface's service addresses: the program's configuration as the shell hands it to
// the page, with build-time VITE_* values (and the product's public addresses) as fallback.
import { pageConfig } from '../shell/transport';
import { resolveInterfaceConfig } from '../formats/interfaceConfig';

const env = import.meta.env;

export const interfaceConfig = resolveInterfaceConfig(pageConfig(), {
  webAppUrl: env.VITE_WEB_APP_URL ?? 'https://api.kestrafin.com',
  // The tool store: none unless configured (the helper programs then stay uninstalled).
  s3BucketUrl: env.VITE_S3_BUCKET_URL ?? '',
  docsUrl: env.VITE_DOCS_URL ?? 'https://docs.kestrafin.com',
  downloadPageUrl: env.VITE_DOWNLOAD_PAGE_URL ?? 'https://kestrafin.com/download',
  webAppClientId: env.VITE_WEB_APP_CLIENT_ID ?? '',
  // The client secret is never built into the page: only the program hands it over at run time.
  webAppClientSecret: '',
  issueProjectKey: env.VITE_ISSUE_PROJECT_KEY ?? 'KES',
  crashReportEndpoint: env.VITE_CRASH_REPORT_ENDPOINT ?? '',
  aiCoreUrl: env.VITE_AI_CORE_URL ?? '',
  aiWebSockerUrl: env.VITE_AI_WEBSOCKET_URL ?? '',
  figmaApiUrl: env.VITE_FIGMA_API_URL ?? 'https://api.figma.com/v1/',
  // No analytics unless the program names a write key.
  segmentWriteKey: '',
  analyticsEndpoint: env.VITE_ANALYTICS_ENDPOINT ?? 'https://api.segment.io/v1',
});
