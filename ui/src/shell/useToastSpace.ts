import { useLayoutEffect, type RefObject } from 'react';

/**
 * Reserves the toasts' strip at the bottom of the window: the shell and the dialogs end above it,
 * so that no toast ever lies over one of their controls. The strip is the bar's height while it
 * shows, else nothing; the CSS variable `--toast-space` carries it.
 */
export function useToastSpace(column: RefObject<HTMLElement>, shown: boolean): void {
  useLayoutEffect(() => {
    const root = document.documentElement;
    const node = column.current;
    if (!shown || !node) {
      root.style.setProperty('--toast-space', '0px');
      return;
    }
    const reserve = () => root.style.setProperty('--toast-space', `${node.offsetHeight}px`);
    reserve();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(reserve);
    observer.observe(node);
    return () => observer.disconnect();
  }, [column, shown]);
}
