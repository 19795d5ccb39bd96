// The overlay's fuzzy search: a bounded index over the first clips of a chip.
import Fuse, { type FuseResult, type IFuseOptions } from 'fuse.js';
import type { Clip } from '../api/types';
import { displayText } from '../lib/ui';
import { filterByChip, type QuickPasteChip } from './chips';

export const RESULT_LIMIT = 30;
export const FUZZY_POOL_LIMIT = 200;
export const SEARCH_DEBOUNCE_MS = 80;
export const FUZZY_THRESHOLD = 0.35;
/** Shorter texts match almost anything and are not searched. */
export const MIN_QUERY_LENGTH = 2;

// Only the start of a long text is indexed, the part the page shows of it: a clip of megabytes
// would otherwise be scanned at every keystroke. Shorter texts are searched whole.
const shownStart = (text: string | null | undefined) => (text == null ? text : displayText(text));

export const FUZZY_OPTIONS: IFuseOptions<Clip> = {
  keys: [
    { name: 'content', weight: 0.7, getFn: (clip) => shownStart(clip.content) },
    { name: 'summary', weight: 0.2, getFn: (clip) => shownStart(clip.summary) },
    { name: 'tags', weight: 0.1 },
  ],
  threshold: FUZZY_THRESHOLD,
  includeMatches: true,
  ignoreLocation: true,
  minMatchCharLength: 2,
};

export type FuzzyResult = FuseResult<Clip>;

export const fuzzyPool = (filtered: readonly Clip[]): Clip[] => filtered.slice(0, FUZZY_POOL_LIMIT);

export const buildIndex = (pool: readonly Clip[]): Fuse<Clip> => new Fuse(pool, FUZZY_OPTIONS);

/** Hits for the trimmed text, best first; nothing below two characters. */
export function searchIndex(index: Fuse<Clip>, text: string): FuzzyResult[] {
  const term = text.trim();
  if (term.length < MIN_QUERY_LENGTH) return [];
  return index.search(term, { limit: RESULT_LIMIT });
}

export type ChipCounter = (text: string, chip: QuickPasteChip) => number;

/**
 * The numbers on the chips for one list of candidates: a chip's whole list for a blank text, else
 * its fuzzy hits (at most 30). Each chip's index is built at its first search and kept, so a
 * keystroke costs five searches, not five index builds.
 */
export function chipCounter(candidates: readonly Clip[]): ChipCounter {
  const lists = new Map<QuickPasteChip, Clip[]>();
  const indexes = new Map<QuickPasteChip, Fuse<Clip>>();
  const listOf = (chip: QuickPasteChip) => {
    let list = lists.get(chip);
    if (!list) lists.set(chip, (list = filterByChip(candidates, chip)));
    return list;
  };
  return (text, chip) => {
    if (text.trim() === '') return listOf(chip).length;
    let index = indexes.get(chip);
    if (!index) indexes.set(chip, (index = buildIndex(fuzzyPool(listOf(chip)))));
    return searchIndex(index, text).length;
  };
}

export const countForChip = (candidates: readonly Clip[], text: string, chip: QuickPasteChip): number =>
  chipCounter(candidates)(text, chip);
