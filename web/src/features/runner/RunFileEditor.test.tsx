import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { MemoryFiles, mockProgram } from '../../test/fixtures';
import { RunFileEditor } from './RunFileEditor';
import { FakeHost } from './fakeHost';
import { RunsPanel } from './RunsPanel';
import { installRunnerHost } from './store';

describe('suite and profile editor', () => {
  it('edits a profile and saves it whole, keeping keys it does not show', async () => {
    const files = new MemoryFiles({ '/p/run-profile/nightly.profile.zelt': '{"environment":"qa","owner":"ann"}' });
    mockProgram({}, files);
    render(<RunFileEditor file="/p/run-profile/nightly.profile.zelt" />);
    const environment = (await screen.findByDisplayValue('qa')) as HTMLInputElement;
    fireEvent.change(environment, { target: { value: 'staging' } });
    fireEvent.change(screen.getByRole('textbox', { name: /Test cases/ }), {
      target: { value: 'test/a.web.tc.zelt\n\n test/b.web.tc.zelt ' },
    });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(JSON.parse(files.files.get('/p/run-profile/nightly.profile.zelt')!)).toMatchObject({
      name: 'nightly',
      environment: 'staging',
      tests: ['test/a.web.tc.zelt', 'test/b.web.tc.zelt'],
      owner: 'ann',
      workers: 1,
    });
    expect(screen.getByText('Saved')).toBeTruthy();
  });

  it('shows why a file cannot be edited and leaves it alone', async () => {
    const files = new MemoryFiles({ '/p/test-suite/smoke.suite.zelt': '{"tests": "oops"}' });
    mockProgram({}, files);
    render(<RunFileEditor file="/p/test-suite/smoke.suite.zelt" />);
    expect((await screen.findByText(/"tests" must be a list of paths/)).className).toContain('error');
    expect(files.files.get('/p/test-suite/smoke.suite.zelt')).toBe('{"tests": "oops"}');
  });
});

describe('breakpoints', () => {
  it('shows the breakpoint file the runner waits on', async () => {
    mockProgram({}, new MemoryFiles({ '/tmp/bp-1.json': '{"step": 4}' }));
    const host = new FakeHost();
    const store = installRunnerHost(host);
    render(<RunsPanel />);
    await act(async () => {
      await store.getState().run({ projectFolder: '/p', target: { kind: 'test', path: 'test/a.web.tc.zelt' } });
      host.spawned[0].handlers.line('[[t]] [WAIT_FOR_BREAKPOINT] /tmp/bp-1.json', 'stdout');
      host.spawned[0].handlers.close(0);
    });
    expect(await screen.findByText('{"step": 4}')).toBeTruthy();
  });
});
