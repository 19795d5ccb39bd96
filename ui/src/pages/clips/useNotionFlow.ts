// The Notion flow of a clip card: the key check, the inline picker and the append status.
import { useCallback, useState } from 'react';
import { api } from '../../api/api';
import type { NotionPage } from '../../api/types';
import { useTimedStatus } from './useTimedStatus';

export type NotionStatus = 'idle' | 'success' | 'error' | 'nokey';

export const NOTION_NO_KEY_MS = 3000;
export const NOTION_SUCCESS_MS = 1500;
export const NOTION_ERROR_MS = 2000;

export const notionTooltips: Record<NotionStatus, string> = {
  nokey: 'Configurez Notion API key dans Parametres',
  error: 'Erreur Notion',
  success: 'Envoyer vers Notion',
  idle: 'Envoyer vers Notion',
};

export function useNotionFlow(clipId: string) {
  const [status, showStatus] = useTimedStatus<NotionStatus>('idle');
  const [pickerOpen, setPickerOpen] = useState(false);

  /** The Notion button: without a stored key, says so for 3 s; with one, toggles the picker. */
  const onButton = useCallback(async () => {
    let key: string | null;
    try {
      key = await api.getSetting('notion_api_key');
    } catch {
      return; // a failing read leaves the card unchanged
    }
    if (key === null || key === undefined || key === '') {
      showStatus('nokey', NOTION_NO_KEY_MS);
      return;
    }
    setPickerOpen((open) => !open);
  }, [showStatus]);

  /** Appends the clip to the chosen page: success closes the picker, a failure leaves it open. */
  const onChoose = useCallback(
    async (page: NotionPage) => {
      try {
        await api.notionAppendClip(clipId, page.id);
      } catch {
        showStatus('error', NOTION_ERROR_MS);
        return;
      }
      setPickerOpen(false);
      showStatus('success', NOTION_SUCCESS_MS);
    },
    [clipId, showStatus],
  );

  return { status, tooltip: notionTooltips[status], pickerOpen, onButton, onChoose };
}
