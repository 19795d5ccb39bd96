// The copy road of the overlay: copy, mark the row, tell the shell, close 300 ms later. A copy
// that no clipboard took stops there: hiding the window and pasting would put whatever the
// clipboard held before (perhaps a password) into the program in front.
import { useState } from 'react';
import { api } from '../api/api';
import type { Clip, VaultItem } from '../api/types';
import { copyThroughNative } from '../lib/nativeCopy';
import { showError } from '../stores/toastStore';
import { recordPaste } from './frecency';
import { generateValue } from './generators';

export const CLOSE_AFTER_COPY_MS = 300;
export const COPY_FAILED_MESSAGE = 'Echec de la copie';

export interface OverlayCopy {
  justCopied: string | null;
  clearJustCopied: () => void;
  copyClip: (clip: Clip) => Promise<void>;
  copySnippet: (item: VaultItem) => Promise<void>;
  copyGeneratedValue: (id: string) => Promise<void>;
}

export function useOverlayCopy(onCopied: () => void, onClose: () => void): OverlayCopy {
  const [justCopied, setJustCopied] = useState<string | null>(null);

  /** Hands over to the shell when the copy took; answers whether it did. */
  const settle = (copied: boolean, key: string): boolean => {
    if (!copied) {
      showError(COPY_FAILED_MESSAGE);
      return false;
    }
    setJustCopied(key);
    onCopied();
    // Never cancelled: a second choice within 300 ms closes twice, and the shell ignores the second.
    setTimeout(onClose, CLOSE_AFTER_COPY_MS);
    return true;
  };

  return {
    justCopied,
    clearJustCopied: () => setJustCopied(null),
    copyClip: async (clip) => {
      const copied =
        clip.content_type === 'image'
          ? await api.copyImageToClipboard(clip.id).then(
              () => true,
              () => false,
            )
          : await copyThroughNative(clip.content ?? '');
      if (copied) recordPaste(clip.id);
      settle(copied, clip.id);
    },
    copySnippet: async (item) => {
      if (settle(await copyThroughNative(item.content), String(item.id))) {
        api.notifySnippetPasted(item.title).catch(() => undefined);
      }
    },
    copyGeneratedValue: async (id) => {
      settle(await copyThroughNative(generateValue(id)), `gen-${id}`);
    },
  };
}
