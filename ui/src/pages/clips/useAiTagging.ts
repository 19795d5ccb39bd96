// Tagging a clip by AI classification: the answer's tags join the clip's own.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../api/api';
import type { Clip } from '../../api/types';
import { useClipStore } from '../../stores/clipStore';

/** The clip's tags followed by the new ones, each text once, at its first place. */
export function mergeTags(tags: readonly string[], extra: readonly string[]): string[] {
  return Array.from(new Set([...tags, ...extra]));
}

export function useAiTagging(clip: Clip) {
  const updateTagsAction = useClipStore((s) => s.updateTagsAction);
  const [tagging, setTagging] = useState(false);
  const busy = useRef(false);
  // The answer may come after the panel has moved on; then the tags it brings are dropped.
  const latest = useRef(clip);
  latest.current = clip;
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const tag = useCallback(async () => {
    if (busy.current) return;
    busy.current = true;
    setTagging(true);
    try {
      const answer = await api.aiClassifyClip(clip.content ?? '');
      const extra = Array.isArray(answer?.tags) ? answer.tags.filter((t): t is string => typeof t === 'string') : [];
      const now = latest.current;
      if (mounted.current && extra.length > 0) await updateTagsAction(now.id, mergeTags(now.tags ?? [], extra));
    } catch {
      // Without an AI provider the button simply does nothing.
    }
    busy.current = false;
    setTagging(false);
  }, [clip.content, updateTagsAction]);

  return { tagging, tag };
}
