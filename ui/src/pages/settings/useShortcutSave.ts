// The "Raccourci overlay" row's side of the recorder: the combination on show, the one stored, and
// storing a new one as soon as it is recorded.
import { useRef, useState } from 'react';
import { api, errorMessage } from '../../api/api';
import { showError } from '../../stores/toastStore';
import { toast } from './feedback';

export interface ShortcutSave {
  shown: string;
  saving: boolean;
  /** The recorder's report: show the combination, then store it. */
  onRecorded: (accelerator: string) => void;
  saveShortcut: (accelerator?: string) => Promise<void>;
}

export function useShortcutSave(initial: string): ShortcutSave {
  const [shown, setShown] = useState(initial);
  const [saving, setSaving] = useState(false);
  // The registered combination. A refused one leaves none registered (the old one is let go
  // first), so after a failure even the old combination must be sent again.
  const saved = useRef<string | null>(initial);
  const shownNow = useRef(initial);

  const show = (accelerator: string) => {
    shownNow.current = accelerator;
    setShown(accelerator);
  };

  const saveShortcut = async (accelerator?: string) => {
    const next = accelerator ?? shownNow.current;
    if (next === saved.current) return;
    setSaving(true);
    try {
      await api.setGlobalShortcut(next);
      saved.current = next;
      show(next);
      toast('Raccourci mis a jour');
    } catch (e) {
      saved.current = null;
      showError(`Erreur raccourci: ${errorMessage(e)}`);
    } finally {
      setSaving(false);
    }
  };

  const onRecorded = (accelerator: string) => {
    show(accelerator);
    void saveShortcut(accelerator);
  };

  return { shown, saving, onRecorded, saveShortcut };
}
