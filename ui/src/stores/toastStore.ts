// Notifications shown at the bottom right of the page.
import { create } from 'zustand';

export type ToastType = 'success' | 'error' | 'info';

export interface Toast {
  id: string;
  message: string;
  type: ToastType;
}

/** How long a toast stays, in milliseconds. */
export const TOAST_LIFETIME_MS = 2200;
/** How many toasts are on show at most. */
export const MAX_TOASTS = 4;

interface ToastState {
  toasts: Toast[];
  show: (message: string, type?: ToastType) => void;
  dismiss: (id: string) => void;
}

function newToastId(): string {
  return Math.random().toString(36).slice(2, 9);
}

export const useToastStore = create<ToastState>()((set) => ({
  toasts: [],
  show: (message, type = 'success') => {
    const id = newToastId();
    set((state) => ({ toasts: [...state.toasts.slice(-(MAX_TOASTS - 1)), { id, message, type }] }));
    setTimeout(() => {
      set((state) => ({ toasts: state.toasts.filter((t) => t.id !== id) }));
    }, TOAST_LIFETIME_MS);
  },
  dismiss: (id) => set((state) => ({ toasts: state.toasts.filter((t) => t.id !== id) })),
}));

/** Shows an error toast. */
export function showError(message: string): void {
  useToastStore.getState().show(message, 'error');
}
