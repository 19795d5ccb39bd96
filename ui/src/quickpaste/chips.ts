// The overlay's clips: the clip store's list without secrets, narrowed by one of five chips.
import type { Clip } from '../api/types';

export type QuickPasteChip = 'all' | 'image' | 'url' | 'code' | 'pinned';

export const QUICK_PASTE_CHIPS: readonly { value: QuickPasteChip; label: string }[] = [
  { value: 'all', label: 'Tout' },
  { value: 'image', label: 'Images' },
  { value: 'url', label: 'URLs' },
  { value: 'code', label: 'Code' },
  { value: 'pinned', label: 'Epingles' },
];

const keeps: Record<QuickPasteChip, (clip: Clip) => boolean> = {
  all: () => true,
  image: (c) => c.content_type === 'image',
  url: (c) => c.content_type === 'url',
  code: (c) => c.content_type === 'code',
  pinned: (c) => c.is_starred === true,
};

/** The clips the overlay may ever show: a secret is never offered for pasting. */
export function candidateClips(clips: readonly Clip[]): Clip[] {
  return clips.filter((c) => c.is_secret !== true);
}

/** The clips a chip keeps, in their order. */
export function filterByChip(clips: readonly Clip[], chip: QuickPasteChip): Clip[] {
  return chip === 'all' ? [...clips] : clips.filter(keeps[chip]);
}
