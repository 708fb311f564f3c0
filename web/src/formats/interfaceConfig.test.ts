import { describe, expect, it } from 'vitest';
import { resolveInterfaceConfig } from './interfaceConfig';

const buildTime = {
  webAppUrl: 'https://built.example.test',
  s3BucketUrl: 'https://store.example.test',
  docsUrl: 'https://docs.example.test',
  downloadPageUrl: 'https://example.test/download',
  webAppClientId: '',
  webAppClientSecret: '',
  issueProjectKey: 'KES',
  crashReportEndpoint: '',
  aiCoreUrl: '',
  aiWebSockerUrl: 'wss://ai.example.test',
  figmaApiUrl: 'https://figma.example.test/v1/',
  segmentWriteKey: '',
  analyticsEndpoint: 'https://collect.example.test/v1',
};

describe('interface configuration', () => {
  it('takes the program values over the build-time ones, key by key', () => {
    const config = resolveInterfaceConfig(
      { webAppUrl: 'http://127.0.0.1:4100', webAppClientId: 'client', docsUrl: '', s3BucketUrl: 42, other: 'x' },
      buildTime,
    );
    expect(config).toEqual({
      ...buildTime,
      development: false,
      webAppUrl: 'http://127.0.0.1:4100',
      webAppClientId: 'client',
    });
    expect(Object.isFrozen(config)).toBe(true);
  });

  it.each([undefined, null, 'text', []])('keeps the build-time values when the program gave %j', (given) => {
    expect(resolveInterfaceConfig(given, buildTime)).toEqual({ ...buildTime, development: false });
  });
});
