import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { FeedbackButton } from './FeedbackButton';

describe('feedback', () => {
  it('sends the text, and keeps the dialog with the error when sending fails', async () => {
    const sent: string[] = [];
    let fail = true;
    render(
      <FeedbackButton
        send={async (text) => {
          if (fail) throw new Error('Could not reach the Kestrafin service.');
          sent.push(text);
        }}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Feedback' }));
    fireEvent.change(screen.getByRole('textbox'), { target: { value: ' Love the graph ' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Send' })));
    expect(screen.getByRole('alert').textContent).toBe('Could not reach the Kestrafin service.');
    fail = false;
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Send' })));
    expect(sent).toEqual(['Love the graph']);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
