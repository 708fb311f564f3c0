// Notices in the corner: errors stay until dismissed, so no failure passes unseen; notes of
// success fade.
import { Toaster as SonnerToaster, toast } from 'sonner';

export type NoticeKind = 'error' | 'warning' | 'info';

export function notify(text: string, kind: NoticeKind = 'error'): void {
  if (kind === 'error') toast.error(text, { duration: Infinity });
  else if (kind === 'warning') toast.warning(text, { duration: Infinity });
  else toast(text, { duration: 4000 });
}

export function Toasts({ theme }: { theme: 'light' | 'dark' }) {
  return <SonnerToaster theme={theme} position="bottom-right" closeButton visibleToasts={5} />;
}
