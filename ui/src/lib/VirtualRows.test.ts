import { expect, test } from 'vitest';
import { dropUnlistedHeights, KEPT_HEIGHTS } from './VirtualRows';

const id = (item: { id: string }) => item.id;
const keys = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => `${prefix}${i}`);

test.each([
  // Up to KEPT_HEIGHTS, and up to twice the rows, nothing goes: a row shown again keeps its height.
  ['a list filtered down', KEPT_HEIGHTS, 3, KEPT_HEIGHTS],
  ['a long list', 3000, 1600, 3000],
  // Beyond both, only the heights of rows still listed stay.
  ['new rows on top of 500', KEPT_HEIGHTS + 1, 500, 500],
  ['an emptied list', KEPT_HEIGHTS + 1, 0, 0],
])('%s: %i heights, %i rows listed among them, %i kept', (_, measured, listed, kept) => {
  const heights = new Map(keys('k', measured).map((k, i) => [k, 40 + i]));
  const rows = keys('k', measured).slice(measured - listed).map((k) => ({ id: k }));
  dropUnlistedHeights(heights, rows, id);
  expect(heights.size).toBe(kept);
  for (const { id: k } of rows) expect(heights.get(k)).toBe(40 + Number(k.slice(1)));
});
