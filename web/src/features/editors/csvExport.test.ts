import { describe, expect, it } from 'vitest';
import { CSV_COLUMNS, csvCell, testCasesCsv } from './csvExport';

describe('test cases as CSV', () => {
  it.each([
    ['plain', 'plain'],
    ['a, b', '"a, b"'],
    ['say "hi"', '"say ""hi"""'],
    ['two\nlines', '"two\nlines"'],
    ['=HYPERLINK("x")', '"\'=HYPERLINK(""x"")"'],
    ['+1', "'+1"],
    ['--Click on-- {{a}}', "'--Click on-- {{a}}"],
    ['@sum', "'@sum"],
    ['', ''],
  ])('the cell %j is written %j', (value, cell) => expect(csvCell(value)).toBe(cell));

  it('writes one row per manual and automated step with the details on each, CRLF line ends', () => {
    const text =
      '>>testDataType: NONE\n>>summary: Buy, then pay\n>>tags: smoke,cart\n>>feature: Cart\n>>ticketUrl: \n' +
      '>>testCaseId: TC-7\n>>importSource: \n>>priority: 2\n>>aiRequestId: \n\n' +
      '^^detailed_steps\nOpen the shop --> The shop shows\n^^\n\n' +
      '--Open URL-- [[https://shop.test]] \n# pay next\n';
    const csv = testCasesCsv([
      { path: 'test/buy.web.tc.zelt', text },
      { path: 'test/empty.web.tc.zelt', text: '' },
    ]);
    const details = 'test/buy.web.tc.zelt,"Buy, then pay",Cart,"smoke, cart",2,TC-7,';
    expect(csv.split('\r\n')).toEqual([
      CSV_COLUMNS.join(','),
      `${details},manual,Open the shop,The shop shows`,
      `${details},automated,'--Open URL-- [[https://shop.test]],`,
      `${details},comment,# pay next,`,
      'test/empty.web.tc.zelt,,,,,,,,,',
      '',
    ]);
  });
});
