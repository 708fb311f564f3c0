// Notices in the corner: errors stay until dismissed, so no failure passes unseen; notes of
// success fade. One condition shows one notice: an error or warning of the same text replaces
// the one already shown, and `clearNotice` takes it away once the condition has ended.
import { Toaster as SonnerToaster, toast } from 'sonner';

export type NoticeKind = 'error' | 'warning' | 'info';

const noticeId = (text: string) => `notice:${text}`;

export function notify(text: string, kind: NoticeKind = 'error'): void {
  if (kind === 'error') toast.error(text, { id: noticeId(text), duration: Infinity });
  else if (kind === 'warning') toast.warning(text, { id: noticeId(text), duration: Infinity });
  else toast(text, { duration: 4000 });
}

/** Takes away the notice of `text`, if it is shown. */
export function clearNotice(text: string): void {
  toast.dismiss(noticeId(text));
}

export function Toasts({ theme }: { theme: 'light' | 'dark' }) {
  return <SonnerToaster theme={theme} position="bottom-right" closeButton visibleToasts={5} />;
}
