import { act, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { clearNotice, notify, Toasts } from './toasts';

describe('notices', () => {
  it('shows one notice per condition and clears it when the condition ends', async () => {
    render(<Toasts theme="dark" />);
    const down = 'The Kestrafin service could not be reached.';
    await act(async () => {
      notify(down);
      notify(down);
      notify('Preferences not saved: disk full');
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
    expect(screen.getAllByText(down)).toHaveLength(1);
    await act(async () => {
      clearNotice(down);
      await new Promise((resolve) => setTimeout(resolve, 600));
    });
    // Gone, or on its way out (the exit animation does not run here).
    const left = screen.queryByText(down)?.closest('li');
    expect(left == null || left.getAttribute('data-removed') === 'true').toBe(true);
    expect(screen.getByText('Preferences not saved: disk full')).toBeTruthy();
  });
});
