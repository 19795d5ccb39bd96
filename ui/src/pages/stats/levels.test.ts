import { describe, expect, test } from 'vitest';
import { levelFor } from './levels';

describe('levelFor', () => {
  test.each<[number, string, number, number | null]>([
    [-5, 'Novice', 0, 50],
    [0, 'Novice', 0, 50],
    [49, 'Novice', 98, 50],
    [50, 'Apprenti', 0, 200],
    [125, 'Apprenti', 50, 200],
    [199, 'Apprenti', 99, 200],
    [200, 'Pro', 0, 500],
    [499, 'Pro', 100, 500],
    [500, 'Expert', 0, 1000],
    [999, 'Expert', 100, 1000],
    [1000, 'Elite', 0, 5000],
    // 20 of 4000 is 0.5 %: halves round upward.
    [1020, 'Elite', 1, 5000],
    [4999, 'Elite', 100, 5000],
    [5000, 'Legend', 100, null],
    [1_000_000, 'Legend', 100, null],
  ])('%i clips: %s, %i %%, next %s', (total, name, pct, next) => {
    expect(levelFor(total)).toMatchObject({ name, pct, next });
  });

  test('each level has its own colour', () => {
    expect([0, 50, 200, 500, 1000, 5000].map((t) => levelFor(t).color)).toStrictEqual([
      '#71717a',
      '#06b6d4',
      '#6366f1',
      '#f59e0b',
      '#10b981',
      '#ec4899',
    ]);
  });
});
