// What each action of the ">" mode does. A failing command stops the action where it is: no
// toast, and the overlay stays open.
import { api } from '../api/api';
import type { Clip } from '../api/types';
import type { PageId } from '../lib/ui';
import { useToastStore } from '../stores/toastStore';
import { useVaultStore } from '../stores/vaultStore';
import { downloadHistoryExport } from './downloadHistoryExport';
import type { PaletteAction } from './paletteActions';

export interface ActionContext {
  /** Copies a clip and closes the overlay exactly as choosing its row does. */
  copyClip: (clip: Clip) => Promise<void>;
  closeWithoutHide: () => void;
  onNavigate: (page: PageId) => void;
  autoPaste: boolean;
  onAutoPasteChange: (value: boolean) => void;
  /** The overlay's candidates: the store's clips without secrets. */
  candidates: readonly Clip[];
}

const toast = (message: string, type?: 'info' | 'error') => useToastStore.getState().show(message, type);

/** The clip with the largest creation time; the first in store order on a tie. */
function newest(clips: readonly Clip[]): Clip | undefined {
  return clips.reduce<Clip | undefined>((best, c) => (best === undefined || c.created_at > best.created_at ? c : best), undefined);
}

async function checkUpdates(): Promise<void> {
  const info = await api.checkForUpdate();
  if (info.available && info.version) toast(`Mise a jour ${info.version} disponible`);
  else if (info.error) toast(`Verification MAJ: ${info.error}`, 'error');
  else toast(`Version actuelle: ${info.current}`);
}

export async function runAction(action: PaletteAction, ctx: ActionContext): Promise<void> {
  switch (action.id) {
    case 'open-clips':
    case 'open-vault':
    case 'open-settings':
    case 'open-automations':
    case 'open-stats':
    case 'new-project':
      if (action.navigateTo) ctx.onNavigate(action.navigateTo);
      break;
    case 'export':
      await downloadHistoryExport();
      break;
    case 'paste-last': {
      const clip = newest(ctx.candidates);
      if (clip) return ctx.copyClip(clip);
      toast('Aucun clip disponible', 'info');
      break;
    }
    case 'lock-vault':
      await useVaultStore.getState().lock();
      toast('Coffre verrouille');
      break;
    case 'unlock-vault':
      ctx.onNavigate('vault');
      toast('Entrez le mot de passe maitre dans le coffre', 'info');
      break;
    case 'toggle-auto-paste': {
      const next = !ctx.autoPaste;
      await api.setSetting('auto_paste', next ? 'true' : 'false');
      ctx.onAutoPasteChange(next);
      toast(next ? 'Auto-paste active' : 'Auto-paste desactive');
      break;
    }
    case 'check-updates':
      await checkUpdates();
      break;
    default:
      break;
  }
  ctx.closeWithoutHide();
}
