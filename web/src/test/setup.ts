// Every test starts without a transport and with an empty page.
import { afterEach } from 'vitest';
import { setTransport } from '../shell/transport';

afterEach(async () => {
  setTransport(null);
  if (typeof document !== 'undefined') {
    const { cleanup } = await import('@testing-library/react');
    cleanup();
  }
});
