// The pinned page's keys on the whole window: "/" to search, 1 to 9 to copy a row.
import { useEffect, useRef } from 'react';
import { isTextEntry } from './textEntry';

export interface PinnedKeys {
  onSlash: () => void;
  /** Copies the row at this position (1 to 9); false when there is none, letting the key through. */
  onDigit: (position: number) => boolean;
}

/** Installed once for the page's life; the handlers are read fresh at each key. */
export function usePinnedKeys(keys: PinnedKeys): void {
  const latest = useRef(keys);
  latest.current = keys;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (isTextEntry(e.target)) return;
      if (e.key === '/') {
        e.preventDefault();
        latest.current.onSlash();
      } else if (/^[1-9]$/.test(e.key) && latest.current.onDigit(Number(e.key))) {
        e.preventDefault();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
