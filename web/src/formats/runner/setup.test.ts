import { describe, expect, it } from 'vitest';
import {
  CHECK_MOBILE_PORTS_ARGS,
  appDetailsArgs,
  appiumPorts,
  emulatorArgs,
  fillQueryParameters,
  markerAnswer,
  setupMobileArgs,
  setupWebArgs,
  testConnectionArgs,
  testDbQueryArgs,
} from './setup';

const context = { projectFolder: '/p', appDataFolder: '/data', cacheFolder: '/cache' };
const common = ['--source', '/p', '--target', '/data', '--ide', 'true', '--token-path', '/cache'];
const connection = {
  connectionType: 'postgres',
  host: '127.0.0.1',
  port: '5432',
  username: 'qa',
  password: 'pw',
  database: 'shop',
};
const where = { projectFolder: '/p', appDataFolder: '/data', dbFile: 'db-config/main.db.zelt' };

describe('set-up and utility subcommands', () => {
  it.each([
    ['web check', setupWebArgs(context), [...common, 'setup-web', '--action', 'check']],
    [
      'mobile set-up of a list',
      setupMobileArgs(context, 'setup', 'android', ['appium', 'adb']),
      [...common, 'setup-mobile', '--action', 'setup', '--os', 'android', '--dependencies', 'appium,adb'],
    ],
    [
      'mobile check of everything',
      setupMobileArgs(context, 'check', 'all', 'all'),
      [...common, 'setup-mobile', '--action', 'check', '--os', 'all', '--dependencies', 'all'],
    ],
    [
      'app details',
      appDetailsArgs(context, '/apps/shop.apk', 'android'),
      [...common, 'get-app-details', '--file-path', '/apps/shop.apk', '--os', 'android'],
    ],
    [
      'emulator',
      emulatorArgs(context, 'delete-emulator', 'android', 'Pixel 7'),
      [...common, 'delete-emulator', '--os', 'android', '--name', 'Pixel 7'],
    ],
    ['ports, bare', [...CHECK_MOBILE_PORTS_ARGS], ['check-mobile-ports']],
    [
      'connection test',
      testConnectionArgs(connection, where),
      [
        'test-connection',
        '--connection-type',
        'postgres',
        '--host',
        '127.0.0.1',
        '--port',
        '5432',
        '--username',
        'qa',
        '--password',
        'pw',
        '--database',
        'shop',
        '--proj-path',
        '/p',
        '--target',
        '/data',
        '--db-file',
        'db-config/main.db.zelt',
      ],
    ],
    [
      'Oracle connection test with its service name',
      testConnectionArgs({ ...connection, connectionType: 'oracle', serviceName: 'XE' }, where).slice(13, 15),
      ['--service-name', 'XE'],
    ],
    [
      'query test',
      testDbQueryArgs({
        query: 'select * from t where id = @id',
        values: { id: '7' },
        dbConfigFile: 'db-config/main.db.zelt',
        projectFolder: '/p',
        appDataFolder: '/data',
        queryFile: 'data-store/q.db.query.zelt',
      }),
      [
        'test-db-query',
        '--query',
        'select * from t where id = 7',
        '--db-config-file-path',
        'db-config/main.db.zelt',
        '--proj-path',
        '/p',
        '--target',
        '/data',
        '--query-file',
        'data-store/q.db.query.zelt',
      ],
    ],
  ])('%s', (_name, args, expected) => {
    expect(args).toEqual(expected);
  });

  it('refuses an Oracle connection without its service name', () => {
    expect(() => testConnectionArgs({ ...connection, connectionType: 'Oracle' }, where)).toThrow(/service name/);
  });

  it.each([
    ['where a = @a and b = @ab', { a: '1', ab: '2' }, 'where a = 1 and b = 2'],
    ['mail = "a@b.test" and x = @missing', { b: 'no' }, 'mail = "a@b.test" and x = @missing'],
    ['@name_1, @name', { name: 'n', name_1: 'n1' }, 'n1, n'],
  ])('fills %s', (query, values, expected) => {
    expect(fillQueryParameters(query, values)).toBe(expected);
  });

  it.each([
    ['x\n[[RMQ-Web-Check]] {"chromium":true}', '[[RMQ-Web-Check]]', { found: true, value: { chromium: true } }],
    ['[WEB-DUMP-DATA-RESULT] /t/dump.json', '[WEB-DUMP-DATA-RESULT]', { found: true, value: '/t/dump.json' }],
    ['no marker', '[[RMQ-Web-Check]]', { found: false }],
  ])('reads the answer of %j', (output, marker, expected) => {
    expect(markerAnswer(output, marker)).toEqual(expected);
  });

  it.each([
    [
      [4723, 4725],
      [4724, 4726, 4727, 4728, 4729, 4730, 4731, 4732],
    ],
    ['4723,4724, 4725 4726 4727 4728 4729 4730 4731 4732', []],
    [[], [4723, 4724, 4725, 4726, 4727, 4728, 4729, 4730, 4731, 4732]],
  ])('Appium ports listed free %j leave busy %j', (listed, busy) => {
    expect(appiumPorts(listed).busy).toEqual(busy);
  });
});
