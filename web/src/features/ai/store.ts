// The AI generation under way in the open editor: one at a time.
import { createStore, useStore } from 'zustand';

export interface AiState {
  /** The file whose dialog is open. */
  path: string | null;
  running: boolean;
  /** Messages received so far (progress). */
  received: number;
  error: string;
  open(path: string): void;
  close(): void;
  started(): void;
  progressed(): void;
  failed(error: string): void;
  finished(): void;
}

export const aiStore = createStore<AiState>()((set) => ({
  path: null,
  running: false,
  received: 0,
  error: '',
  open: (path) => set({ path, running: false, received: 0, error: '' }),
  close: () => set({ path: null, running: false, received: 0, error: '' }),
  started: () => set({ running: true, received: 0, error: '' }),
  progressed: () => set((state) => ({ received: state.received + 1 })),
  failed: (error) => set({ running: false, error }),
  finished: () => set({ path: null, running: false, received: 0, error: '' }),
}));

export const useAi = <T>(select: (state: AiState) => T): T => useStore(aiStore, select);
