// A status that returns to its idle value by itself after a given time.
import { useCallback, useEffect, useRef, useState } from 'react';

/**
 * `[status, show]`: `show(value, ms)` sets the status and, when `ms` is given, puts it back to
 * `idle` after `ms` milliseconds. A later `show` replaces any pending return; unmounting cancels it.
 */
export function useTimedStatus<S>(idle: S): [S, (value: S, ms?: number) => void] {
  const [status, setStatus] = useState<S>(idle);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(true);
  const idleRef = useRef(idle);
  idleRef.current = idle;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
    };
  }, []);

  const show = useCallback((value: S, ms?: number) => {
    if (!mounted.current) return;
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    setStatus(value);
    if (ms !== undefined) {
      timer.current = setTimeout(() => {
        timer.current = null;
        setStatus(idleRef.current);
      }, ms);
    }
  }, []);

  return [status, show];
}
