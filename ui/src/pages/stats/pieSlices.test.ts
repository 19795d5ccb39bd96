import { describe, expect, test } from 'vitest';
import { pieSlices, type PieRow } from './pieSlices';

const rows = (...values: [string, number][]): PieRow[] => values.map(([label, value]) => ({ label, value, color: `#${label}` }));
const paths = (r: PieRow[]) => pieSlices(r).map((s) => s.path);

describe('pieSlices', () => {
  test.each<[string, PieRow[]]>([
    ['no rows', []],
    ['only zeros', rows(['a', 0], ['b', 0])],
  ])('%s draw nothing', (_, r) => {
    expect(pieSlices(r)).toStrictEqual([]);
  });

  test('a single type is a full disc of two half arcs, not an arc back to its own start', () => {
    const [only, ...rest] = pieSlices(rows(['text', 4]));
    expect(rest).toStrictEqual([]);
    expect(only).toMatchObject({ label: 'text', color: '#text', share: 100 });
    expect(only.path).toBe('M 60 8 A 52 52 0 1 1 60 112 A 52 52 0 1 1 60 8 Z');
  });

  test('a single type among zeros is the full disc too, and the zeros are not drawn', () => {
    const slices = pieSlices(rows(['a', 0], ['b', 3], ['c', 0]));
    expect(slices.map((s) => [s.label, s.share])).toStrictEqual([['b', 100]]);
    expect(slices[0].path).toBe('M 60 8 A 52 52 0 1 1 60 112 A 52 52 0 1 1 60 8 Z');
  });

  test.each<[string, PieRow[], string[]]>([
    [
      'two halves: clockwise from the top, neither large',
      rows(['a', 1], ['b', 1]),
      ['M 60 60 L 60 8 A 52 52 0 0 1 60 112 Z', 'M 60 60 L 60 112 A 52 52 0 0 1 60 8 Z'],
    ],
    [
      'three quarters take the large arc',
      rows(['a', 3], ['b', 1]),
      ['M 60 60 L 60 8 A 52 52 0 1 1 8 60 Z', 'M 60 60 L 8 60 A 52 52 0 0 1 60 8 Z'],
    ],
    [
      'a zero row between two others is skipped, the next wedge starts where the last ended',
      rows(['a', 1], ['z', 0], ['b', 3]),
      ['M 60 60 L 60 8 A 52 52 0 0 1 112 60 Z', 'M 60 60 L 112 60 A 52 52 0 1 1 60 8 Z'],
    ],
  ])('%s', (_, r, expected) => {
    expect(paths(r)).toStrictEqual(expected);
  });

  test('shares are rounded percentages of the total', () => {
    expect(pieSlices(rows(['a', 1], ['b', 2])).map((s) => s.share)).toStrictEqual([33, 67]);
    expect(pieSlices(rows(['a', 1], ['b', 7])).map((s) => s.share)).toStrictEqual([13, 88]);
  });
});
