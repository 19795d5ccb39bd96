// The Discord send of a clip card, with its status that returns to idle by itself.
import { useCallback } from 'react';
import { api } from '../../api/api';
import { useTimedStatus } from './useTimedStatus';

export type DiscordStatus = 'idle' | 'success' | 'error';

export const DISCORD_SUCCESS_MS = 1500;
export const DISCORD_ERROR_MS = 2000;

export function useDiscordSend(clipId: string) {
  const [status, showStatus] = useTimedStatus<DiscordStatus>('idle');

  /** Sends the clip to the stored Discord webhook: success for 1.5 s, or error for 2 s. */
  const send = useCallback(async () => {
    try {
      await api.discordSendClip(clipId);
    } catch {
      showStatus('error', DISCORD_ERROR_MS);
      return;
    }
    showStatus('success', DISCORD_SUCCESS_MS);
  }, [clipId, showStatus]);

  const tooltip = status === 'error' ? 'Erreur Discord' : 'Envoyer vers Discord';
  return { status, tooltip, send };
}
