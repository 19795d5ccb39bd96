import { useEffect, useRef } from 'react';

export interface EscapeToHistoryOptions {
  overlayOpen: boolean;
  onEscape: () => void;
}

/** Escape anywhere in the window returns to the history, unless the overlay is open (it owns Escape then). */
export function useEscapeToHistory({ overlayOpen, onEscape }: EscapeToHistoryOptions): void {
  const latest = useRef({ overlayOpen, onEscape });
  latest.current = { overlayOpen, onEscape };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !latest.current.overlayOpen) latest.current.onEscape();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
