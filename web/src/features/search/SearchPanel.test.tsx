import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryFiles, mockProgram } from '../../test/fixtures';
import { useReveals } from '../editors/reveal';
import { findLines, matchesName } from './search';
import { SearchPanel } from './SearchPanel';

describe('what a found file shows', () => {
  it.each([
    ['a\nsignIn here\nb\n  signIn again', 'signIn', [2, 4]],
    ['SIGNIN', 'signIn', []],
    ['x', '', []],
  ])('%j searched for %j gives lines %j', (content, text, lines) => {
    expect(findLines(content, text).map((hit) => hit.number)).toEqual(lines);
  });

  it('cuts a long line around the match', () => {
    const [hit] = findLines(`${'x'.repeat(100)}needle tail`, 'needle');
    expect(hit).toEqual({ number: 1, before: `…${'x'.repeat(24)}`, match: 'needle', after: ' tail' });
  });

  it.each([
    ['test/cart/buy.web.tc.zelt', 'BUY', true],
    ['test/cart/buy.web.tc.zelt', 'cart', false],
  ])('the name of %s holds %j: %s', (path, text, found) => expect(matchesName(path, text)).toBe(found));
});

describe('the search panel', () => {
  const project = { name: 'Shop', path: '/p', project_uniq_id: 'p1', mode: 'native' } as never;
  beforeEach(() => useReveals.setState({ targets: {} }));

  function setup(reply: () => unknown) {
    const files = new MemoryFiles({
      '/p/test/buy.web.tc.zelt': 'one\n__cart > add__\n',
      '/p/page/Cart.page.zelt': '^^add()\n',
    });
    const { transport } = mockProgram({ search_text_in_files: reply }, files);
    const openFile = vi.fn();
    render(<SearchPanel project={project} openFile={openFile} />);
    fireEvent.change(screen.getByLabelText('Search in files'), { target: { value: 'add' } });
    fireEvent.submit(screen.getByLabelText('Search in files').closest('form')!);
    return { transport, openFile };
  }

  it('lists the lines that hold the text and opens a file at the line chosen', async () => {
    const { transport, openFile } = setup(() => ['/p/test/buy.web.tc.zelt', '/p/page/Cart.page.zelt']);
    await screen.findByText('2 files');
    expect(transport.callsOf('search_text_in_files')).toEqual([
      { text: 'add', basePath: '/p', fileExtensions: ['.zelt'], matchContent: true },
    ]);
    fireEvent.click(document.querySelector('[data-path="/p/test/buy.web.tc.zelt"] [data-line="2"]')!);
    expect(openFile).toHaveBeenCalledWith('/p/test/buy.web.tc.zelt');
    expect(useReveals.getState().targets).toEqual({ '/p/test/buy.web.tc.zelt': { line: 2 } });
  });

  it("shows the back end's failure instead of an empty result", async () => {
    setup(() => {
      throw 'stream did not contain valid UTF-8';
    });
    await waitFor(() =>
      expect(screen.getByRole('alert').textContent).toBe('Search failed: stream did not contain valid UTF-8'),
    );
  });
});
