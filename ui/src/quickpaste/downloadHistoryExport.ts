// The history export as a file the web view downloads.
import { api } from '../api/api';
import { downloadFile } from '../lib/files';
import { useToastStore } from '../stores/toastStore';

/** Saves the history as "brimel-export-<ms>.json"; a failing export throws before any download. */
export async function downloadHistoryExport(): Promise<void> {
  const text = await api.exportHistoryJson();
  downloadFile(new Blob([text], { type: 'application/json' }), `brimel-export-${Date.now()}.json`);
  useToastStore.getState().show('Historique exporte');
}
