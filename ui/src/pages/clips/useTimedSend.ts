// A send to an outside service whose result shows on its button for a while.
import { useCallback, useRef } from 'react';
import { useTimedStatus } from './useTimedStatus';

export type SendStatus = 'idle' | 'sending' | 'done' | 'error';

/** How long "Envoye" or "Erreur" stays on the button. */
export const SEND_RESULT_MS = 3000;

/** `run(send)` is ignored while a send runs; its outcome shows for `SEND_RESULT_MS`. */
export function useTimedSend() {
  const [status, showStatus] = useTimedStatus<SendStatus>('idle');
  const busy = useRef(false);

  const run = useCallback(
    async (send: () => Promise<unknown>) => {
      if (busy.current) return;
      busy.current = true;
      showStatus('sending');
      let outcome: SendStatus = 'done';
      try {
        await send();
      } catch {
        outcome = 'error';
      }
      busy.current = false;
      showStatus(outcome, SEND_RESULT_MS);
    },
    [showStatus],
  );

  return { status, run };
}
