import { describe, expect, it } from 'vitest';
import { plainErrorText } from './errorText';

describe('plain error texts', () => {
  it.each([
    ['could not find repository', 'could not find repository'],
    ['Fs.readTextFile failed: No such file or directory (os error 2)', 'No such file or directory'],
    ['get_repo_status failed: the folder is not a git repository', 'the folder is not a git repository'],
    ['{"message":"Project name already taken","code":409}', 'Project name already taken'],
    ['{"error":{"message":"Token expired"}}', 'Token expired'],
    ['[{"detail":"Quota reached"}]', 'Quota reached'],
    ['{"code":500}', 'The service reported an error without saying why.'],
    ['unreadable reply: {"id": 3, "rows": [', 'The program got an answer it could not read.'],
    [
      'TypeError: x is undefined\n    at render (kestrafin://app/assets/index.js:1:200)\n    at go (index.js:2:1)',
      'x is undefined',
    ],
    ['Error: Load failed\nrender@kestrafin://app/assets/index.js:1:2', 'Load failed'],
    ['{not json', '{not json'],
    ['', 'Something went wrong.'],
  ])('%j reads %j', (raw, plain) => {
    expect(plainErrorText(raw)).toBe(plain);
  });

  it('cuts a very long text', () => {
    const shown = plainErrorText(`cannot write /p/${'a'.repeat(400)}`);
    expect(shown.length).toBe(300);
    expect(shown.endsWith('…')).toBe(true);
  });
});
