// The small numbers of the statistics page, derived from the core's counts.
import { contentTypeStyles } from '../../lib/ui';

/** Seconds a copy through the history is taken to save over typing it again. */
const SECONDS_SAVED_PER_CLIP = 3;
const UNKNOWN_TYPE_COLOR = '#71717a';

// A Map, so that a type named like an Object member ("constructor") finds no entry.
const typeChartColors = new Map(Object.entries(contentTypeStyles).map(([type, style]) => [type, style.tailwind]));

/** Chart colour of a content type; grey for a type without style. */
export function typeColor(type: string): string {
  return typeChartColors.get(type) ?? UNKNOWN_TYPE_COLOR;
}

/** "999", "12k", "2.5M". */
export function compactCount(n: number): string {
  if (n >= 1_000_000) return `${(n / 1_000_000).toFixed(1)}M`;
  if (n >= 1_000) return `${Math.round(n / 1_000)}k`;
  return String(n);
}

export function minutesSaved(today: number): number {
  return Math.round((today * SECONDS_SAVED_PER_CLIP) / 60);
}

/** Out of 100: the week's daily average and the streak. */
export function weeklyScore(thisWeek: number, streak: number): number {
  return Math.min(100, Math.round((thisWeek * 10) / 7 + streak * 5));
}

/** The largest value, at least 1, so that a chart of zeros still draws its empty tracks. */
export function chartMaximum(values: readonly number[]): number {
  return Math.max(1, ...values);
}
