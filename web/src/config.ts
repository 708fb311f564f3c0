// The interface's own service addresses, fixed when the bundle is built. A deployment sets
// them through VITE_* variables at build time; the defaults are the product's public ones.
const env = import.meta.env;

export const interfaceConfig = {
  development: false,
  webAppUrl: env.VITE_WEB_APP_URL ?? 'https://api.kestrafin.com',
  s3BucketUrl: env.VITE_S3_BUCKET_URL ?? 'https://releases.kestrafin.com',
  docsUrl: env.VITE_DOCS_URL ?? 'https://docs.kestrafin.com',
  downloadPageUrl: env.VITE_DOWNLOAD_PAGE_URL ?? 'https://kestrafin.com/download',
  webAppClientId: env.VITE_WEB_APP_CLIENT_ID ?? '',
  webAppClientSecret: env.VITE_WEB_APP_CLIENT_SECRET ?? '',
};
