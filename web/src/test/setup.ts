// Every test starts with an empty page and without a transport.
import { afterEach } from 'vitest';
import { setTransport } from '../shell/transport';

afterEach(async () => {
  if (typeof document !== 'undefined') {
    const { cleanup } = await import('@testing-library/react');
    cleanup();
  }
  setTransport(null);
});
