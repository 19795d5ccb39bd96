// Editing a clip's content in the detail panel.
import { useCallback, useRef, useState } from 'react';
import type { Clip } from '../../api/types';
import { useClipStore } from '../../stores/clipStore';

export function useContentEditor(clip: Clip) {
  const updateClipAction = useClipStore((s) => s.updateClipAction);
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState('');
  const [saving, setSaving] = useState(false);
  const busy = useRef(false);

  const start = useCallback(() => {
    setText(clip.content ?? '');
    setEditing(true);
  }, [clip.content]);

  const cancel = useCallback(() => {
    setEditing(false);
    setText('');
  }, []);

  const blank = text.trim() === '';

  /** Saves the text as typed; a blank text, or a second save while one runs, does nothing. */
  const save = useCallback(async () => {
    if (blank || busy.current) return;
    busy.current = true;
    setSaving(true);
    try {
      // The store reports and undoes a failure itself.
      await updateClipAction(clip.id, text);
    } finally {
      busy.current = false;
      setSaving(false);
      setEditing(false);
    }
  }, [blank, clip.id, text, updateClipAction]);

  return { editing, text, setText, saving, canSave: !blank && !saving, start, cancel, save };
}
