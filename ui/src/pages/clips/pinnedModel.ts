// What the pinned page derives from the clip store: its clips, the search match and the type counts.
import type { Clip } from '../../api/types';
import { countBy } from './clipListModel';

/** Starred clips, secrets excepted: the pinned page never lists a secret. */
export function pinnedClips(clips: readonly Clip[]): Clip[] {
  return clips.filter((c) => c.is_starred && !c.is_secret);
}

/** Whether the clip's content, summary or one of its tags holds the search text, in any case. */
export function matchesSearch(clip: Clip, search: string): boolean {
  if (search === '') return true;
  const q = search.toLowerCase();
  const holds = (text: string | null | undefined) => (text ?? '').toLowerCase().includes(q);
  return holds(clip.content) || holds(clip.summary) || (clip.tags ?? []).some(holds);
}

export interface PinnedView {
  /** Clips per content type among the pinned clips that match the search, whatever the type chosen. */
  counts: Map<string, number>;
  shown: Clip[];
}

export function pinnedView(clips: readonly Clip[], search: string, type: string): PinnedView {
  const matching = pinnedClips(clips).filter((c) => matchesSearch(c, search));
  return {
    counts: countBy(matching, (c) => c.content_type),
    shown: type === 'all' ? matching : matching.filter((c) => c.content_type === type),
  };
}
