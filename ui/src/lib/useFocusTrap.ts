import { createFocusTrap } from 'focus-trap';
import { useEffect, useState, type RefObject } from 'react';

/**
 * Keeps the keyboard focus inside `container` while `active`: Tab and Shift+Tab go round its
 * controls, focus starts inside it (a field that took it already keeps it), and goes back, when
 * the trap ends, to what held it before the container was drawn. Escape and outside clicks are
 * left to their owners.
 */
export function useFocusTrap(container: RefObject<HTMLElement>, active: boolean): void {
  // Read while rendering: a field's autoFocus takes the focus before any effect runs.
  const [before] = useState(() => (typeof document === 'undefined' ? null : (document.activeElement as HTMLElement | null)));
  useEffect(() => {
    const node = container.current;
    if (!active || !node) return;
    const trap = createFocusTrap(node, {
      fallbackFocus: node,
      escapeDeactivates: false,
      allowOutsideClick: true,
      delayInitialFocus: false,
      setReturnFocus: () => (before && before.isConnected && before !== document.body ? before : false),
    });
    trap.activate();
    return () => {
      trap.deactivate();
    };
  }, [container, active, before]);
}
