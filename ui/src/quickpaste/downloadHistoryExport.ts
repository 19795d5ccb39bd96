// The history export as a file the web view downloads.
import { api } from '../api/api';
import { useToastStore } from '../stores/toastStore';

/** Saves the history as "brimel-export-<ms>.json"; a failing export throws before any download. */
export async function downloadHistoryExport(): Promise<void> {
  const text = await api.exportHistoryJson();
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = `brimel-export-${Date.now()}.json`;
  document.body.appendChild(link);
  link.click();
  link.remove();
  URL.revokeObjectURL(url);
  useToastStore.getState().show('Historique exporte');
}
