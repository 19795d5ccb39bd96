// The clip search of the overlay: fuzzy over the chip's first clips, debounced, with the native
// full-text search as the fallback when the fuzzy search finds nothing.
import { useEffect, useMemo, useState } from 'react';
import { api } from '../api/api';
import type { Clip } from '../api/types';
import { filterByChip, type QuickPasteChip } from './chips';
import {
  buildIndex,
  fuzzyPool,
  MIN_QUERY_LENGTH,
  RESULT_LIMIT,
  SEARCH_DEBOUNCE_MS,
  searchIndex,
  type FuzzyResult,
} from './fuzzySearch';

export type ResultSource = 'fuzzy' | 'fts' | 'none';

export interface QuickPasteSearch {
  visibleClips: Clip[];
  /** The fuzzy result of each visible clip, in the same order, when the rows come from it. */
  fuzzyResults: FuzzyResult[];
  source: ResultSource;
  isSearching: boolean;
  debouncedQuery: string;
}

export function useQuickPasteSearch(
  candidates: readonly Clip[],
  query: string,
  chip: QuickPasteChip,
  enabled: boolean,
): QuickPasteSearch {
  const [settledQuery, setSettledQuery] = useState('');
  const [fallback, setFallback] = useState<Clip[]>([]);
  const [isSearching, setIsSearching] = useState(false);

  useEffect(() => {
    if (!enabled) return;
    const timer = setTimeout(() => setSettledQuery(query), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [query, enabled]);

  const filtered = useMemo(() => filterByChip(candidates, chip), [candidates, chip]);
  // An emptied field needs no search: its whole list shows at once, not the last search's rows
  // for another 80 ms (as after each opening, which empties the field).
  const debouncedQuery = query.trim() === '' ? '' : settledQuery;
  const term = debouncedQuery.trim();
  const searching = enabled && term !== '';
  // Built when a search starts and rebuilt only when the candidates or the chip change, not on
  // every keystroke; a closed or empty overlay builds none for each clip that arrives.
  const index = useMemo(() => (searching ? buildIndex(fuzzyPool(filtered)) : null), [searching, filtered]);
  const fuzzyHits = useMemo(() => (index === null ? [] : searchIndex(index, term)), [index, term]);
  const needFallback = enabled && term.length >= MIN_QUERY_LENGTH && fuzzyHits.length === 0;

  useEffect(() => {
    if (!needFallback) {
      // Kept when already empty: a new array would render the overlay once more at each opening.
      setFallback((clips) => (clips.length === 0 ? clips : []));
      setIsSearching(false);
      return;
    }
    // Set by the next request or the unmount: an older answer must not replace newer rows.
    let superseded = false;
    setIsSearching(true);
    const settle = (clips: Clip[]) => {
      if (superseded) return;
      setFallback(clips);
      setIsSearching(false);
    };
    api.searchClips(debouncedQuery.trim(), null).then(
      (clips) => settle(Array.isArray(clips) ? clips : []),
      () => settle([]),
    );
    return () => {
      superseded = true;
    };
  }, [needFallback, debouncedQuery]);

  return useMemo(() => {
    const none = { fuzzyResults: [], isSearching, debouncedQuery };
    if (!enabled) return { ...none, visibleClips: [], source: 'none' };
    if (term === '') return { ...none, visibleClips: filtered.slice(0, RESULT_LIMIT), source: 'none' };
    if (fuzzyHits.length > 0) {
      return { ...none, visibleClips: fuzzyHits.map((r) => r.item), fuzzyResults: fuzzyHits, source: 'fuzzy' };
    }
    if (!needFallback) return { ...none, visibleClips: [], source: 'none' };
    // Only clips the chip would show: no secret, nothing outside the store's current list.
    const shown = new Set(filtered.map((c) => c.id));
    const visibleClips = fallback.filter((c) => shown.has(c.id)).slice(0, RESULT_LIMIT);
    const source = fallback.length > 0 || isSearching ? 'fts' : 'none';
    return { ...none, visibleClips, source };
  }, [enabled, term, filtered, fuzzyHits, needFallback, fallback, isSearching, debouncedQuery]);
}
