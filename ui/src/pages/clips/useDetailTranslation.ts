// The translation of the clip detail: asked for on demand, dropped by hand.
import { useCallback, useRef, useState } from 'react';
import { api } from '../../api/api';
import { toShownTranslation, type ShownTranslation } from './useClipTranslation';

/** What the box shows for any failure, a text already in French included. */
export const TRANSLATION_FAILED: ShownTranslation = { lang: '?', text: 'Erreur lors de la traduction.' };

export function useDetailTranslation(clipId: string) {
  const [translation, setTranslation] = useState<ShownTranslation | null>(null);
  const [translating, setTranslating] = useState(false);
  const busy = useRef(false);

  const translate = useCallback(async () => {
    if (busy.current) return;
    busy.current = true;
    setTranslating(true);
    setTranslation(null);
    let result: ShownTranslation;
    try {
      result = toShownTranslation(await api.translateClip(clipId));
    } catch {
      result = TRANSLATION_FAILED;
    }
    busy.current = false;
    setTranslation(result);
    setTranslating(false);
  }, [clipId]);

  const clear = useCallback(() => setTranslation(null), []);

  return { translation, translating, translate, clear };
}
