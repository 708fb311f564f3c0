import { describe, expect, it } from 'vitest';
import { checkNewFileName } from './fileNames';

const SUFFIX = '.web.tc.zelt';

describe('new file names', () => {
  it.each([
    ['login', 'login.web.tc.zelt'],
    ['  login  ', 'login.web.tc.zelt'],
    ['login.web.tc.zelt', 'login.web.tc.zelt'],
    ['Login.WEB.TC.ZELT', 'Login.web.tc.zelt'],
    ['login.api.tc.zelt', 'login.api.tc.zelt.web.tc.zelt'],
    ['log in – ünïcode', 'log in – ünïcode.web.tc.zelt'],
    ['v1.2', 'v1.2.web.tc.zelt'],
    ['console', 'console.web.tc.zelt'],
    ['com10', 'com10.web.tc.zelt'],
    ['a'.repeat(255 - SUFFIX.length), `${'a'.repeat(255 - SUFFIX.length)}${SUFFIX}`],
  ])('takes %j as %j', (typed, fileName) => {
    expect(checkNewFileName(typed, SUFFIX)).toEqual({ ok: true, fileName });
  });

  it.each([
    ['', 'Enter a name for the file.'],
    ['   ', 'Enter a name for the file.'],
    ['.web.tc.zelt', 'Enter a name for the file.'],
    ['a/b', 'A name cannot hold folders: leave out / and \\.'],
    ['a\\b', 'A name cannot hold folders: leave out / and \\.'],
    ['..', 'A name cannot start with a dot.'],
    ['.hidden', 'A name cannot start with a dot.'],
    ['what?', 'A name cannot hold ? < > | * : or " (Windows does not allow them).'],
    ['a<b', 'A name cannot hold ? < > | * : or " (Windows does not allow them).'],
    ['a|b', 'A name cannot hold ? < > | * : or " (Windows does not allow them).'],
    ['a*', 'A name cannot hold ? < > | * : or " (Windows does not allow them).'],
    ['c:', 'A name cannot hold ? < > | * : or " (Windows does not allow them).'],
    ['say "hi"', 'A name cannot hold ? < > | * : or " (Windows does not allow them).'],
    ['tab\there', 'A name cannot hold control characters.'],
    ['login.', 'A name cannot end with a dot or a space.'],
    ['login. ', 'A name cannot end with a dot or a space.'],
    ['CON', '“CON” is a device name on Windows; choose another name.'],
    ['nul.backup', '“nul” is a device name on Windows; choose another name.'],
    ['Lpt1', '“Lpt1” is a device name on Windows; choose another name.'],
    ['a'.repeat(300), 'The name is too long: 57 characters too many for a file name.'],
  ])('refuses %j', (typed, message) => {
    expect(checkNewFileName(typed, SUFFIX)).toEqual({ ok: false, message });
  });

  it('counts the length in bytes, as file systems do', () => {
    const check = checkNewFileName('é'.repeat(122), SUFFIX); // 244 + 12 bytes
    expect(check.ok).toBe(false);
  });
});
