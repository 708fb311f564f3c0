// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { createGraphBackend } from '../../backend/graph';
import { fakeGraphInvoke } from './fakeInvoke';
import { GraphView } from './GraphView';
import { createGraphStore } from './store';

beforeAll(() => {
  // The canvas measures its container; happy-dom has no layout, so give it a fixed size.
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});
afterEach(cleanup);

function mount(failures: Record<string, string> = {}) {
  const fake = fakeGraphInvoke(failures);
  const store = createGraphStore({ backend: createGraphBackend(fake.invoke), projPath: '/p' });
  render(
    <div style={{ width: 800, height: 600 }}>
      <GraphView store={store} />
    </div>,
  );
  return { fake, store };
}

describe('graph view', () => {
  it('shows Root for a new project and draws a step once the back end created it', async () => {
    const { store } = mount();
    await screen.findByText('Root');
    act(() => store.getState().select('1'));
    fireEvent.click(screen.getByRole('button', { name: 'Add step' }));
    await screen.findByText('Untitled step');
    expect(screen.getByText('2 steps')).toBeTruthy();
  });

  it('shows the failure text and draws nothing when the back end refuses', async () => {
    const { store, fake } = mount();
    await screen.findByText('Root');
    fake.failures.create_functions = 'database is locked';
    act(() => store.getState().select('1'));
    fireEvent.click(screen.getByRole('button', { name: 'Add step' }));
    await screen.findByText('Could not add a step: database is locked');
    expect(screen.queryByText('Untitled step')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });
});
