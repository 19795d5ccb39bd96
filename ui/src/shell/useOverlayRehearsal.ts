import { useCallback, useEffect, useState } from 'react';
import { useClipStore } from '../stores/clipStore';

type Phase = 'before-history' | 'loading' | 'rehearsing' | 'done';

/**
 * Asks for one rehearsal of the quick-paste overlay once the first history has arrived, in a
 * task of its own: the first opening by the shortcut should not pay for a cold page.
 */
export function useOverlayRehearsal(): { rehearsing: boolean; onRehearsed: () => void } {
  const [phase, setPhase] = useState<Phase>('before-history');
  const loading = useClipStore((s) => s.isLoading);
  if (loading && phase === 'before-history') setPhase('loading');

  useEffect(() => {
    if (phase !== 'loading' || loading) return;
    const timer = setTimeout(() => setPhase('rehearsing'), 0);
    return () => clearTimeout(timer);
  }, [phase, loading]);

  const onRehearsed = useCallback(() => setPhase('done'), []);
  return { rehearsing: phase === 'rehearsing', onRehearsed };
}
