import { expect, test } from 'vitest';
import { dropUnlistedHeights } from './VirtualRows';

const id = (item: { id: string }) => item.id;
const items = (...ids: string[]) => ids.map((i) => ({ id: i }));

test.each([
  // At most twice the rows: nothing goes, a row scrolled back keeps its height.
  [['a', 'b', 'c', 'd'], ['a', 'b'], ['a', 'b', 'c', 'd']],
  // Beyond: only the heights of rows still listed stay.
  [['a', 'b', 'c', 'd', 'e'], ['e', 'a'], ['a', 'e']],
  [['x', 'y', 'z'], [], []],
])('heights of %j with rows %j keep %j', (measured, listed, kept) => {
  const heights = new Map(measured.map((k, i) => [k, 40 + i]));
  dropUnlistedHeights(heights, items(...listed), id);
  expect([...heights.keys()]).toStrictEqual(kept);
  for (const k of kept) expect(heights.get(k)).toBe(40 + measured.indexOf(k));
});
