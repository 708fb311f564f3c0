import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { readStepLine, type Step } from '../../formats/steps';
import { StepList } from './StepList';
import * as stepView from './stepView';

vi.mock('./stepView', async (original) => {
  const real = await original<typeof import('./stepView')>();
  return { ...real, stepChips: vi.fn(real.stepChips) };
});

const context = { testCaseType: 'web' as const };
const STEPS = 2000;

function longList(): Step[] {
  return Array.from({ length: STEPS }, (_, i) => ({
    ...readStepLine(`--Open URL-- [[https://shop.test/item${i + 1}]] `, context),
    number: i + 1,
  }));
}

/** The list with its steps kept by the test, as an editor keeps them. */
function Editor({ initial, onChange }: { initial: Step[]; onChange?: (steps: Step[]) => void }) {
  const [steps, setSteps] = useState(initial);
  return (
    <StepList
      steps={steps}
      context={context}
      onChange={(next) => {
        setSteps(next);
        onChange?.(next);
      }}
    />
  );
}

const drawnRows = () => [...document.querySelectorAll<HTMLElement>('.step')];
const row = (number: number) => document.querySelector<HTMLElement>(`.step[data-step="${number}"]`);

beforeEach(() => {
  vi.mocked(stepView.stepChips).mockClear();
});

describe('a long step list', () => {
  it('draws only the rows in view, and the keys reach any step, which is drawn and focused', () => {
    render(<Editor initial={longList()} />);
    expect(drawnRows().length).toBeGreaterThan(10);
    expect(drawnRows().length).toBeLessThan(100);
    expect(row(STEPS)).toBeNull();

    fireEvent.click(row(1)!);
    fireEvent.keyDown(row(1)!, { key: 'End' });
    expect(document.activeElement).toBe(row(STEPS));
    expect(row(STEPS)!.textContent).toContain(`item${STEPS}`);
    fireEvent.keyDown(row(STEPS)!, { key: 'ArrowUp' });
    expect(document.activeElement).toBe(row(STEPS - 1));
    fireEvent.keyDown(row(STEPS - 1)!, { key: 'Home' });
    expect(document.activeElement).toBe(row(1));
    expect(drawnRows().length).toBeLessThan(100);
  });

  it('draws again only the row whose step changed', () => {
    const onChange = vi.fn();
    render(<Editor initial={longList()} onChange={onChange} />);
    const chips = vi.mocked(stepView.stepChips);
    chips.mockClear();
    fireEvent.click(row(3)!);
    fireEvent.keyDown(row(3)!, { key: '/', ctrlKey: true });
    expect(onChange.mock.calls[0][0][2].disabled).toBe(true);
    expect(row(3)!.classList.contains('disabled')).toBe(true);
    // The click redrew the old and new selected rows' state only; the change, the changed row.
    expect(chips.mock.calls.map(([step]) => step.parts[1].value)).toEqual([
      'https://shop.test/item3',
      'https://shop.test/item3',
    ]);
  });

  it('moves a step by drag and drop', () => {
    const onChange = vi.fn();
    render(<Editor initial={longList().slice(0, 5)} onChange={onChange} />);
    fireEvent.dragStart(row(1)!);
    fireEvent.dragOver(row(3)!);
    expect(row(3)!.classList.contains('drop-target')).toBe(true);
    fireEvent.drop(row(3)!);
    const order = (onChange.mock.calls[0][0] as Step[]).map((step) => step.parts[1].value.slice(-5));
    expect(order).toEqual(['item2', 'item3', 'item1', 'item4', 'item5']);
    expect(row(3)!.classList.contains('selected')).toBe(true);
  });

  it('finds a step by its text with Ctrl+F, forwards and backwards, and says when nothing holds it', () => {
    render(<Editor initial={longList()} />);
    fireEvent.click(row(1)!);
    fireEvent.keyDown(row(1)!, { key: 'f', ctrlKey: true });
    const find = screen.getByRole('searchbox', { name: 'Find in steps' });
    fireEvent.change(find, { target: { value: 'ITEM1500' } });
    expect(row(1500)!.classList.contains('selected')).toBe(true);
    fireEvent.change(find, { target: { value: 'item150' } });
    expect(row(1500)!.classList.contains('selected')).toBe(true);
    fireEvent.keyDown(find, { key: 'Enter' });
    expect(row(1501)!.classList.contains('selected')).toBe(true);
    fireEvent.keyDown(find, { key: 'Enter', shiftKey: true });
    fireEvent.keyDown(find, { key: 'Enter', shiftKey: true });
    expect(row(150)!.classList.contains('selected')).toBe(true);
    fireEvent.change(find, { target: { value: 'nowhere' } });
    expect(screen.getByText('No step holds "nowhere"')).toBeTruthy();
    act(() => {
      fireEvent.keyDown(find, { key: 'Escape' });
    });
    expect(screen.queryByRole('searchbox')).toBeNull();
    expect(document.activeElement).toBe(row(150));
  });
});
