// Shared interface primitives.
export { Modal } from './modal/Modal';
export { notify, Toasts, type NoticeKind } from './toasts/toasts';
