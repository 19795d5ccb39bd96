// How often and how lately each clip was pasted from the overlay, kept in local storage.
import type { Clip } from '../api/types';

export const FRECENCY_STORAGE_KEY = 'brimel_palette_frecency';
export const FRECENCY_MAX_ENTRIES = 20;

export interface FrecencyEntry {
  count: number;
  lastUsed: number;
}

/** Clip id to entry; a map, so that no clip id can reach an object's prototype. */
export type FrecencyTable = Map<string, FrecencyEntry>;

const isEntry = (value: unknown): value is FrecencyEntry =>
  typeof value === 'object' &&
  value !== null &&
  Number.isFinite((value as FrecencyEntry).count) &&
  Number.isFinite((value as FrecencyEntry).lastUsed);

/** The stored table; anything unreadable or not an object reads as empty. */
export function readFrecency(): FrecencyTable {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(FRECENCY_STORAGE_KEY) ?? 'null');
    if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return new Map();
    return new Map(Object.entries(parsed).filter((e): e is [string, FrecencyEntry] => isEntry(e[1])));
  } catch {
    return new Map();
  }
}

const byRank = ([, a]: [string, FrecencyEntry], [, b]: [string, FrecencyEntry]) =>
  b.count - a.count || b.lastUsed - a.lastUsed;

/** Counts one paste of the clip and keeps the 20 best-ranked entries, stored in rank order. */
export function recordPaste(clipId: string, now = Date.now()): void {
  const table = readFrecency();
  table.set(clipId, { count: (table.get(clipId)?.count ?? 0) + 1, lastUsed: now });
  const kept = [...table.entries()].sort(byRank).slice(0, FRECENCY_MAX_ENTRIES);
  try {
    localStorage.setItem(FRECENCY_STORAGE_KEY, JSON.stringify(Object.fromEntries(kept)));
  } catch {
    // A full or refused storage only loses the ranking.
  }
}

/** Pasted clips first (more pastes, then the later paste), the rest newest first. */
export function sortByFrecency(clips: readonly Clip[], table: FrecencyTable = readFrecency()): Clip[] {
  return [...clips].sort((a, b) => {
    const ea = table.get(a.id);
    const eb = table.get(b.id);
    if (ea && !eb) return -1;
    if (eb && !ea) return 1;
    const ranked = ea && eb ? eb.count - ea.count || eb.lastUsed - ea.lastUsed : 0;
    return ranked || b.created_at - a.created_at;
  });
}
