// The last seven local calendar days, keyed as the core keys its daily counts (yyyy-MM-dd in the
// machine's time zone), so that today's clips land on today's bar whatever the offset from UTC.
import { format, parseISO, startOfDay, subDays } from 'date-fns';
import type { CountPair } from '../../api/types';

const DAYS_SHOWN = 7;

export interface DayRow {
  label: string;
  value: number;
}

/** The local date `i` days before `now`'s, stepped on the calendar (not by 24 h, which DST breaks). */
function localDateBefore(now: Date, i: number): string {
  return format(subDays(startOfDay(now), i), 'yyyy-MM-dd');
}

function countsByDate(byDay: readonly CountPair[]): Map<string, number> {
  return new Map(byDay.map(([date, count]) => [date, count]));
}

/** "lun. 14": abbreviated French weekday and day of the month of a local calendar date. */
export function dayLabel(date: string): string {
  // parseISO reads a date without time as local midnight, where Date would take UTC midnight.
  return parseISO(date).toLocaleDateString('fr-FR', { weekday: 'short', day: 'numeric' });
}

/** Days in a row with clips, counted back from today; 0 when today has none. */
export function streakDays(byDay: readonly CountPair[], now = new Date()): number {
  const counts = countsByDate(byDay);
  let streak = 0;
  while (streak < DAYS_SHOWN && (counts.get(localDateBefore(now, streak)) ?? 0) > 0) streak++;
  return streak;
}

/** One row per day of the last seven, oldest first; a day without clips counts 0. */
export function lastSevenDays(byDay: readonly CountPair[], now = new Date()): DayRow[] {
  const counts = countsByDate(byDay);
  return Array.from({ length: DAYS_SHOWN }, (_, k) => {
    const date = localDateBefore(now, DAYS_SHOWN - 1 - k);
    return { label: dayLabel(date), value: counts.get(date) ?? 0 };
  });
}
