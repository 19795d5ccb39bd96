// The page's own yes-or-no question before a deletion, answered in its confirm dialog.
import { create } from 'zustand';

interface Question {
  question: string;
  confirmLabel: string;
  resolve: (yes: boolean) => void;
}

interface ConfirmState {
  pending: Question | null;
  ask: (question: string, confirmLabel?: string) => Promise<boolean>;
  answer: (yes: boolean) => void;
}

export const useConfirmStore = create<ConfirmState>()((set, get) => ({
  pending: null,
  ask: (question, confirmLabel = 'Supprimer') =>
    new Promise<boolean>((resolve) => {
      // One question at a time: a new one answers the one before it with no.
      get().pending?.resolve(false);
      set({ pending: { question, confirmLabel, resolve } });
    }),
  answer: (yes) => {
    const pending = get().pending;
    if (!pending) return;
    set({ pending: null });
    pending.resolve(yes);
  },
}));

/** Asks the question in the page's confirm dialog; true once the user has said yes. */
export function askConfirm(question: string, confirmLabel?: string): Promise<boolean> {
  return useConfirmStore.getState().ask(question, confirmLabel);
}
