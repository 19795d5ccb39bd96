// What the history list derives from the loaded clips: the filtered rows, counts and duplicates.
import type { Clip } from '../../api/types';

export interface ClipFilters {
  /** A content type, or "all". */
  type: string;
  /** One `source_app` value, or null for any source. */
  source: string | null;
  starredOnly: boolean;
}

export const NO_FILTERS: ClipFilters = { type: 'all', source: null, starredOnly: false };

export function isFilterActive(f: ClipFilters): boolean {
  return f.type !== 'all' || f.source !== null || f.starredOnly;
}

/** The clips, in their order, that pass every filter. */
export function filterClips(clips: readonly Clip[], f: ClipFilters): readonly Clip[] {
  if (!isFilterActive(f)) return clips;
  return clips.filter(
    (c) =>
      (f.type === 'all' || c.content_type === f.type) &&
      (f.source === null || c.source_app === f.source) &&
      (!f.starredOnly || c.is_starred),
  );
}

/** How many clips share each value of `key`. */
export function countBy(clips: readonly Clip[], key: (c: Clip) => string): Map<string, number> {
  const counts = new Map<string, number>();
  for (const c of clips) {
    const k = key(c);
    counts.set(k, (counts.get(k) ?? 0) + 1);
  }
  return counts;
}

export interface SourceCount {
  name: string;
  count: number;
}

/** The most frequent non-empty sources, at most `limit`; ties keep the order of first appearance. */
export function topSources(clips: readonly Clip[], limit = 5): SourceCount[] {
  const counts = countBy(
    clips.filter((c) => c.source_app),
    (c) => c.source_app as string,
  );
  // A Map iterates in insertion order and the sort is stable, so ties stay in first-seen order.
  return [...counts]
    .map(([name, count]) => ({ name, count }))
    .sort((a, b) => b.count - a.count)
    .slice(0, limit);
}

/**
 * Ids of every clip whose content a newer clip also holds, in list order. The newest copy of
 * each content stays (the first in the list among equal times); starred copies are not spared.
 */
export function duplicateIds(clips: readonly Clip[]): string[] {
  const kept = new Map<string, Clip>();
  for (const c of clips) {
    const k = kept.get(c.content);
    if (k === undefined || c.created_at > k.created_at) kept.set(c.content, c);
  }
  return clips.filter((c) => kept.get(c.content) !== c).map((c) => c.id);
}

/** The word with an "s" when the count is above 1. */
export function plural(count: number, word: string): string {
  return count > 1 ? `${word}s` : word;
}
