import { afterEach, describe, expect, test } from 'vitest';
import type { CountPair } from '../../api/types';
import { dayLabel, lastSevenDays, streakDays } from './days';
import { restoreClock, setZone, stopClockAt as at } from './testClock';

afterEach(restoreClock);

describe('dayLabel', () => {
  // Read as UTC midnight, the date would show the day before west of UTC.
  test.each<[string, string, string]>([
    ['America/Los_Angeles', '2024-01-14', 'dim. 14'],
    ['Etc/GMT+12', '2024-03-01', 'ven. 1'],
    ['Pacific/Kiritimati', '2024-12-31', 'mar. 31'],
    ['UTC', '2025-01-06', 'lun. 6'],
  ])('in %s, %s reads %s', (zone, date, label) => {
    setZone(zone);
    expect(dayLabel(date)).toBe(label);
  });
});

describe('lastSevenDays', () => {
  test.each<[string, string, string, string[]]>([
    [
      // 00:30 on New Year's Day at UTC+14, still 31 December in UTC.
      'Pacific/Kiritimati',
      '2024-12-31T10:30:00Z',
      '2025-01-01',
      ['jeu. 26', 'ven. 27', 'sam. 28', 'dim. 29', 'lun. 30', 'mar. 31', 'mer. 1'],
    ],
    [
      // 23:59 on 29 February at UTC-12, already 1 March in UTC.
      'Etc/GMT+12',
      '2024-03-01T11:59:00Z',
      '2024-02-29',
      ['ven. 23', 'sam. 24', 'dim. 25', 'lun. 26', 'mar. 27', 'mer. 28', 'jeu. 29'],
    ],
    [
      // Just after midnight, the day after the clocks went forward: a day back is 23 hours.
      'Europe/Paris',
      '2024-03-31T22:30:00Z',
      '2024-04-01',
      ['mar. 26', 'mer. 27', 'jeu. 28', 'ven. 29', 'sam. 30', 'dim. 31', 'lun. 1'],
    ],
    [
      // Just before midnight, the day the clocks went back: that day was 25 hours long.
      'Europe/Paris',
      '2024-10-27T22:30:00Z',
      '2024-10-27',
      ['lun. 21', 'mar. 22', 'mer. 23', 'jeu. 24', 'ven. 25', 'sam. 26', 'dim. 27'],
    ],
  ])('in %s at %s, today is %s', (zone, instant, today, labels) => {
    at(zone, instant);
    const rows = lastSevenDays([[today, 5]]);
    expect(rows.map((r) => r.label)).toStrictEqual(labels);
    expect(rows.map((r) => r.value)).toStrictEqual([0, 0, 0, 0, 0, 0, 5]);
  });

  test('each local date takes its own count; dates outside the week and missing days are 0', () => {
    at('Pacific/Kiritimati', '2024-12-31T10:30:00Z');
    const byDay: CountPair[] = [
      ['2024-12-24', 9],
      ['2024-12-26', 1],
      ['2024-12-31', 4],
      ['2025-01-01', 2],
    ];
    expect(lastSevenDays(byDay).map((r) => r.value)).toStrictEqual([1, 0, 0, 0, 0, 4, 2]);
  });

  test('an empty list gives seven rows of 0', () => {
    at('UTC', '2025-01-06T12:00:00Z');
    expect(lastSevenDays([]).map((r) => r.value)).toStrictEqual([0, 0, 0, 0, 0, 0, 0]);
  });
});

describe('streakDays', () => {
  // Today is 1 January 2025 at UTC+14, 31 December in UTC.
  const zone = 'Pacific/Kiritimati';
  const now = '2024-12-31T10:30:00Z';
  const week = ['2024-12-26', '2024-12-27', '2024-12-28', '2024-12-29', '2024-12-30', '2024-12-31', '2025-01-01'];
  const days = (...dates: string[]): CountPair[] => dates.map((d) => [d, 1]);

  test.each<[string, number, CountPair[]]>([
    ['no clips', 0, []],
    ['today only', 1, days('2025-01-01')],
    // The UTC date of now: a streak counted on UTC dates would give 1.
    ['yesterday only', 0, days('2024-12-31')],
    ['today counted 0', 0, [['2025-01-01', 0]]],
    ['today, yesterday, then a gap', 2, days('2025-01-01', '2024-12-31', '2024-12-29', '2024-12-28')],
    ['every day of the week', 7, days(...week)],
    ['more days than the week still stop at', 7, days('2024-12-25', ...week)],
  ])('%s: %i', (_, streak, byDay) => {
    at(zone, now);
    expect(streakDays(byDay)).toBe(streak);
  });
});
