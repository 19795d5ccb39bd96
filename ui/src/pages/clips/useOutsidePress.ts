// Closes a popup on a mouse press anywhere outside it.
import { useEffect, useRef, type RefObject } from 'react';

type Refs = RefObject<HTMLElement> | readonly RefObject<HTMLElement>[];

/**
 * While `active`, a mouse press outside the element of `ref` calls `onOutside`. Several refs make
 * one popup of elements drawn apart (a button and its menu drawn on the document's body).
 */
export function useOutsidePress(ref: Refs, onOutside: () => void, active = true): void {
  const callback = useRef(onOutside);
  callback.current = onOutside;
  const refs = useRef<readonly RefObject<HTMLElement>[]>([]);
  refs.current = Array.isArray(ref) ? ref : [ref as RefObject<HTMLElement>];

  useEffect(() => {
    if (!active) return;
    const onPress = (e: MouseEvent) => {
      const nodes = refs.current.map((r) => r.current).filter((n): n is HTMLElement => n !== null);
      if (nodes.length > 0 && e.target instanceof Node && !nodes.some((n) => n.contains(e.target as Node))) callback.current();
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [active]);
}
