import { describe, expect, test } from 'vitest';
import { chartMaximum, compactCount, minutesSaved, typeColor, weeklyScore } from './figures';

describe('compactCount', () => {
  test.each<[number, string]>([
    [0, '0'],
    [999, '999'],
    [1000, '1k'],
    [1499, '1k'],
    [1500, '2k'],
    [2500, '3k'],
    [12_345, '12k'],
    [999_999, '1000k'],
    [1_000_000, '1.0M'],
    [2_500_000, '2.5M'],
  ])('%i reads %s', (n, text) => {
    expect(compactCount(n)).toBe(text);
  });
});

describe('page figures', () => {
  test.each<[number, number]>([
    [0, 0],
    [9, 0],
    [10, 1],
    [30, 2],
  ])('%i clips today save %i minutes', (today, minutes) => {
    expect(minutesSaved(today)).toBe(minutes);
  });

  test.each<[number, number, number]>([
    [0, 0, 0],
    [7, 1, 15],
    [20, 2, 39],
    [70, 7, 100],
    [500, 7, 100],
  ])('a week of %i clips and a streak of %i score %i', (week, streak, score) => {
    expect(weeklyScore(week, streak)).toBe(score);
  });

  test.each<[number[], number]>([
    [[], 1],
    [[0, 0, 0], 1],
    [[3, 9, 2], 9],
  ])('the maximum of %j is %i', (values, max) => {
    expect(chartMaximum(values)).toBe(max);
  });

  test.each<[string, string]>([
    ['url', '#06b6d4'],
    ['json', '#2955ff'],
    ['text', '#6366f1'],
    ['image', '#0ea5e9'],
    // Unknown types are grey, not the colour of text.
    ['audio', '#71717a'],
    ['constructor', '#71717a'],
  ])('the type %s is drawn in %s', (type, color) => {
    expect(typeColor(type)).toBe(color);
  });
});
