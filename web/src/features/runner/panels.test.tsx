import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { DependenciesDock } from './DependenciesDock';
import { DependenciesPanel } from './DependenciesPanel';
import { FakeHost } from './fakeHost';
import { RunBar } from './RunBar';
import { RunsPanel } from './RunsPanel';
import { installRunnerHost } from './store';

describe('helper-program screens', () => {
  it('shows each tool with its status, and the unavailable store with its exact texts', async () => {
    const host = new FakeHost();
    const store = installRunnerHost(host);
    render(<DependenciesPanel />);
    await act(() => store.getState().checkDependencies());
    expect(
      screen
        .getAllByRole('row')
        .slice(1)
        .map((row) => row.dataset.status),
    ).toEqual(['Installed', 'Installed', 'Installed', 'Installed']);

    host.expected = null;
    await act(() => store.getState().checkDependencies());
    expect(screen.getByRole('alert').textContent).toBe('Unable to fetch stable version');
    expect(
      screen.getByText('Error reading dependencies configuration! Check your internet connection and reload the app.'),
    ).toBeTruthy();
  });

  it('folds into the status bar; without a tool store the summary is plain, not an alert', async () => {
    const host = new FakeHost();
    host.storeUrl = '';
    const store = installRunnerHost(host);
    const { container } = render(<DependenciesDock />);
    await act(() => store.getState().checkDependencies());
    const dock = container.querySelector('footer.status-bar > details.dependencies-dock')!;
    expect(dock.classList.contains('attention')).toBe(false);
    expect(dock.querySelector('summary')!.textContent).toBe('Tools: no tool store');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('runs the open test case from the run bar and shows counters, tree and log', async () => {
    const host = new FakeHost();
    installRunnerHost(host);
    render(
      <>
        <RunBar projectFolder="/p" file="/p/test/login.web.tc.zelt" environment="staging" />
        <RunsPanel />
      </>,
    );
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Run/ })));
    expect(host.spawned[0].args.slice(-4)).toEqual(['--test', 'test/login.web.tc.zelt', '--environment', 'staging']);
    await act(async () => {
      const { handlers } = host.spawned[0];
      handlers.line('[[t]] [TOTAL-TESTS] 1', 'stdout');
      handlers.line('[[t]] login::[START]', 'stdout');
      handlers.line('[[t]] login::[FAIL] expected "Paid"', 'stdout');
      handlers.close(1);
    });
    expect(screen.getByText('Failed 1')).toBeTruthy();
    expect(screen.getByText('Total 1')).toBeTruthy();
    expect(screen.getByRole('treeitem').dataset.status).toBe('fail');
    expect(screen.getByText('expected "Paid"')).toBeTruthy();
  });

  it('offers no run for a file that is not a test case, suite or profile', () => {
    installRunnerHost(new FakeHost());
    const { container } = render(<RunBar projectFolder="/p" file="/p/page/home.page.zelt" />);
    expect(container.textContent).toBe('');
  });
});
