import { useCallback, useEffect, useState } from 'react';
import { useClipStore } from '../stores/clipStore';

/**
 * Asks for one rehearsal of the quick-paste overlay once the first history has arrived, in a
 * task of its own: the first opening by the shortcut should not pay for a cold page.
 */
export function useOverlayRehearsal(): { rehearsing: boolean; onRehearsed: () => void } {
  const [rehearsing, setRehearsing] = useState(false);
  const [done, setDone] = useState(false);
  const loading = useClipStore((s) => s.isLoading);
  const [seenLoading, setSeenLoading] = useState(false);
  if (loading && !seenLoading) setSeenLoading(true);

  useEffect(() => {
    if (done || !seenLoading || loading) return;
    const timer = setTimeout(() => setRehearsing(true), 0);
    return () => clearTimeout(timer);
  }, [done, seenLoading, loading]);

  const onRehearsed = useCallback(() => {
    setRehearsing(false);
    setDone(true);
  }, []);
  return { rehearsing, onRehearsed };
}
