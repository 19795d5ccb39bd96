// The levels a user climbs by the number of clips kept, and where a total stands among them.

export interface Level {
  name: string;
  from: number;
  color: string;
}

export const LEVELS: readonly Level[] = [
  { name: 'Novice', from: 0, color: '#71717a' },
  { name: 'Apprenti', from: 50, color: '#06b6d4' },
  { name: 'Pro', from: 200, color: '#6366f1' },
  { name: 'Expert', from: 500, color: '#f59e0b' },
  { name: 'Elite', from: 1000, color: '#10b981' },
  { name: 'Legend', from: 5000, color: '#ec4899' },
];

export interface LevelProgress {
  name: string;
  color: string;
  /** Progress towards the next level, 0 to 100. */
  pct: number;
  /** Lowest total of the next level; null on the last one. */
  next: number | null;
}

export function levelFor(total: number): LevelProgress {
  let index = 0;
  while (index + 1 < LEVELS.length && LEVELS[index + 1].from <= total) index++;
  const level = LEVELS[index];
  const next = LEVELS[index + 1];
  if (!next) return { name: level.name, color: level.color, pct: 100, next: null };
  // A total below the first level would give a negative width to the bar.
  const pct = Math.max(0, Math.min(100, Math.round(((total - level.from) * 100) / (next.from - level.from))));
  return { name: level.name, color: level.color, pct, next: next.from };
}
