// The translation flow of a clip card.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, errorMessage } from '../../api/api';
import type { Translation } from '../../api/types';
import { useTimedStatus } from './useTimedStatus';

export type TranslationStatus = 'idle' | 'loading' | 'success' | 'error';

export interface ShownTranslation {
  lang: string;
  text: string;
}

/** The translation shown for an answer of `translate_clip`. */
export function toShownTranslation(answer: Translation | null | undefined): ShownTranslation {
  return { lang: String(answer?.original_lang ?? ''), text: String(answer?.translation ?? '') };
}

export const TRANSLATION_ERROR_MS = 2000;
export const ALREADY_FRENCH_TEXT = 'Ce clip est deja en francais.';

export function useClipTranslation(clipId: string) {
  const [status, showStatus] = useTimedStatus<TranslationStatus>('idle');
  const [shown, setShown] = useState(false);
  const [translation, setTranslation] = useState<ShownTranslation | null>(null);
  // Only the answer of the latest request counts; unmounting drops every pending one.
  const request = useRef(0);
  useEffect(() => () => void (request.current += 1), []);

  const toggle = useCallback(async () => {
    if (shown && translation !== null) {
      setShown(false);
      return;
    }
    const mine = ++request.current;
    setShown(true);
    setTranslation(null);
    showStatus('loading');
    let result: ShownTranslation;
    try {
      result = toShownTranslation(await api.translateClip(clipId));
    } catch (e) {
      if (mine !== request.current) return;
      if (!errorMessage(e).includes('Already in French')) {
        setShown(false);
        showStatus('error', TRANSLATION_ERROR_MS);
        return;
      }
      result = { lang: 'fr', text: ALREADY_FRENCH_TEXT };
    }
    if (mine !== request.current) return;
    setTranslation(result);
    showStatus('success');
  }, [clipId, shown, translation, showStatus]);

  const onDisplay = shown && translation !== null && status === 'success';
  const tooltip =
    status === 'loading'
      ? 'Traduction...'
      : status === 'error'
        ? 'Erreur \u2014 cle Claude API requise'
        : shown
          ? 'Masquer traduction'
          : 'Traduire en francais';

  return { status, translation, onDisplay, tooltip, toggle };
}
