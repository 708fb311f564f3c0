// Whether an environment's address answers: asked through the back end (the page's own rules
// on other origins do not apply there); when that call is refused, the host's favicon is
// loaded instead and its arrival counts as an answer.
import { useState } from 'react';
import { addressAnswers } from '../../backend/tools';

type State = 'idle' | 'checking' | 'up' | 'down' | 'invalid';

function faviconLoads(address: string, timeoutMs = 7000): Promise<boolean> {
  return new Promise((resolve) => {
    const image = new Image();
    const timer = setTimeout(() => resolve(false), timeoutMs);
    image.onload = () => {
      clearTimeout(timer);
      resolve(true);
    };
    image.onerror = () => {
      clearTimeout(timer);
      resolve(false);
    };
    image.src = new URL('/favicon.ico', address).toString();
  });
}

export async function reachable(address: string): Promise<boolean> {
  try {
    return await addressAnswers(address);
  } catch {
    return faviconLoads(address);
  }
}

const LABELS: Record<State, string> = {
  idle: '',
  checking: 'Checking…',
  up: 'Reachable',
  down: 'No answer',
  invalid: 'Not a web address',
};

export function ReachabilityCheck({ address }: { address: string }) {
  const [state, setState] = useState<{ address: string; state: State }>({ address: '', state: 'idle' });
  const shown = state.address === address ? state.state : 'idle';
  const check = async () => {
    if (!/^https?:\/\/[^/\s]+/i.test(address)) return setState({ address, state: 'invalid' });
    setState({ address, state: 'checking' });
    const answered = await reachable(address);
    setState({ address, state: answered ? 'up' : 'down' });
  };
  return (
    <span className="reachability">
      <button onClick={() => void check()} disabled={shown === 'checking' || address.trim() === ''}>
        Check
      </button>
      {shown !== 'idle' && (
        <span className={`reach-state reach-${shown}`} role="status">
          {LABELS[shown]}
        </span>
      )}
    </span>
  );
}
