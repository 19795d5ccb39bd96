// Closes a popup on a mouse press anywhere outside it.
import { useEffect, useRef, type RefObject } from 'react';

/** While `active`, a mouse press outside the element of `ref` calls `onOutside`. */
export function useOutsidePress(ref: RefObject<HTMLElement>, onOutside: () => void, active = true): void {
  const callback = useRef(onOutside);
  callback.current = onOutside;

  useEffect(() => {
    if (!active) return;
    const onPress = (e: MouseEvent) => {
      const node = ref.current;
      if (node && e.target instanceof Node && !node.contains(e.target)) callback.current();
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [ref, active]);
}
