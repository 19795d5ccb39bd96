// Editing a clip's content in the detail panel.
import type { Text } from '@codemirror/state';
import { useCallback, useRef, useState } from 'react';
import type { Clip } from '../../api/types';
import { useClipStore } from '../../stores/clipStore';

/** The edited text: a string from the text area, or the long-text editor's document. */
export type EditedText = string | Text;

/** Blank after trimming white space: stops at the first other character, never copies the text. */
export function isBlankText(text: EditedText): boolean {
  if (typeof text === 'string') return !/\S/.test(text);
  for (const iter = text.iter(); !iter.next().done; ) if (/\S/.test(iter.value)) return false;
  return true;
}

export function useContentEditor(clip: Clip) {
  const updateClipAction = useClipStore((s) => s.updateClipAction);
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState<EditedText>('');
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

  const blank = isBlankText(text);

  /** Saves the text as typed; a blank text, or a second save while one runs, does nothing. */
  const save = useCallback(async () => {
    if (blank || busy.current) return;
    busy.current = true;
    setSaving(true);
    try {
      // The store reports and undoes a failure itself.
      await updateClipAction(clip.id, text.toString());
    } finally {
      busy.current = false;
      setSaving(false);
      setEditing(false);
    }
  }, [blank, clip.id, text, updateClipAction]);

  return { editing, text, setText, saving, canSave: !blank && !saving, start, cancel, save };
}
