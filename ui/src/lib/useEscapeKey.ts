import { useEffect, useRef } from 'react';

/**
 * Escape anywhere in the window calls `onEscape` while `active`, and goes no further: caught on the
 * window in the capture phase, it reaches neither the page's fields nor the shell, whose own
 * Escape would leave the page beneath.
 */
export function useEscapeKey(onEscape: () => void, active = true): void {
  const latest = useRef(onEscape);
  latest.current = onEscape;
  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      latest.current();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [active]);
}
