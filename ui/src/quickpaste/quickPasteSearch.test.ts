import { beforeEach, describe, expect, test } from 'vitest';
import type { VaultItem } from '../api/types';
import { TEXT_DISPLAY_LIMIT } from '../lib/ui';
import { makeClip } from '../test/fixtures';
import { candidateClips, QUICK_PASTE_CHIPS, type QuickPasteChip } from './chips';
import { FRECENCY_STORAGE_KEY, readFrecency, recordPaste, sortByFrecency } from './frecency';
import { buildIndex, chipCounter, countForChip, searchIndex } from './fuzzySearch';
import { paletteMode } from './paletteMode';
import { shortcutRows, SNIPPET_ROW_LIMIT, snippetFinder } from './paletteRows';

test.each([
  ['', 'search'],
  ['hello', 'search'],
  [' /uuid', 'search'],
  ['/', 'shortcut'],
  ['/uuid', 'shortcut'],
  ['>', 'action'],
  ['>lock', 'action'],
  ['a>b', 'search'],
])('paletteMode(%j) is %s', (text, mode) => {
  expect(paletteMode(text)).toBe(mode);
});

describe('chip counts', () => {
  const clips = candidateClips([
    makeClip('t1', { content: 'invoice for march' }),
    makeClip('u1', { content: 'https://example.org/invoice', content_type: 'url' }),
    makeClip('c1', { content: 'const invoice = 1', content_type: 'code', is_starred: true }),
    makeClip('j1', { content: '{"invoice": 2}', content_type: 'json' }),
    makeClip('i1', { content: 'images/a.png', content_type: 'image' }),
    makeClip('s1', { content: 'invoice password hunter2', is_secret: true }),
  ]);

  test.each<[string, Record<QuickPasteChip, number>]>([
    ['', { all: 5, image: 1, url: 1, code: 1, pinned: 1 }],
    ['   ', { all: 5, image: 1, url: 1, code: 1, pinned: 1 }],
    ['invoice', { all: 4, image: 0, url: 1, code: 1, pinned: 1 }],
    // One character is never searched.
    [' i ', { all: 0, image: 0, url: 0, code: 0, pinned: 0 }],
  ])('text %j', (text, counts) => {
    const got = Object.fromEntries(
      (Object.keys(counts) as QuickPasteChip[]).map((chip) => [chip, countForChip(clips, text, chip)]),
    );
    expect(got).toStrictEqual(counts);
  });

  test('one counter kept across keystrokes counts as a fresh one for each text', () => {
    const counter = chipCounter(clips);
    for (const text of ['in', 'inv', '', 'invoice', 'x', 'invoice', 'zzzz']) {
      for (const chip of QUICK_PASTE_CHIPS.map((c) => c.value)) {
        expect(counter(text, chip), `${chip} for ${JSON.stringify(text)}`).toBe(countForChip(clips, text, chip));
      }
    }
  });

  test('no secret among the candidates, whatever it holds', () => {
    expect(clips.map((c) => c.id)).toStrictEqual(['t1', 'u1', 'c1', 'j1', 'i1']);
    expect(countForChip(clips, 'hunter2', 'all')).toBe(0);
  });
});

describe('the fuzzy search of a long text', () => {
  // A word placed after `at` characters of filler, in a clip of its own.
  const filler = (n: number) => 'lorem ipsum '.repeat(Math.ceil(n / 12)).slice(0, n);
  const clipWith = (id: string, at: number) => makeClip(id, { content: `${filler(at)}zebrafinch ${filler(200)}` });
  const hits = (clips: ReturnType<typeof makeClip>[], text: string) => searchIndex(buildIndex(clips), text);

  test.each([
    ['at the start', 0, true],
    ['just inside the shown start', TEXT_DISPLAY_LIMIT - 'zebrafinch '.length, true],
    ['past the shown start', TEXT_DISPLAY_LIMIT + 10, false],
    ['five megabytes in', 5 * 1024 * 1024, false],
  ])('a word %s is found: %s', (_, at, found) => {
    expect(hits([clipWith('c', at)], 'zebrafinch').map((r) => r.item.id)).toStrictEqual(found ? ['c'] : []);
  });

  test('a hit in a long text reports its range in the text, and gives back the whole clip', () => {
    const clip = clipWith('c', 100);
    const [hit] = hits([clip], 'zebrafinch');
    expect(hit.item).toBe(clip);
    expect(hit.matches?.find((m) => m.key === 'content')?.indices).toContainEqual([100, 109]);
  });
});

describe('the snippets of "/"', () => {
  const snippets: VaultItem[] = Array.from({ length: 10000 }, (_, i) => ({
    id: i + 1,
    title: `Snippet ${i + 1}`,
    content: `content ${i + 1}`,
    folder: 'General',
    shortcut: i % 3 === 0 ? null : `snip${i + 1}`,
    type: 'text',
    created_at: 0,
    updated_at: 0,
  }));
  const titles = (text: string) =>
    shortcutRows(text, snippetFinder(snippets)).map((r) => (r.kind === 'snippet' ? r.item.title : r.kind === 'gen' ? r.gen.id : r.kind));

  test.each<[string, string[]]>([
    // The generators, then the first snippets in their order, no more than the row limit.
    ['/', ['uuid', 'date', 'time', 'ts', ...snippets.slice(0, SNIPPET_ROW_LIMIT).map((s) => s.title)]],
    // The last snippet of ten thousand, by its shortcut and by its title.
    ['/snip9999', ['Snippet 9999']],
    ['/snippet 9999', ['Snippet 9999']],
    // By title only: snippet 10000 has no shortcut.
    ['/SNIPPET 10000', ['Snippet 10000']],
    ['/zz', []],
  ])('%j lists %j', (text, expected) => {
    expect(titles(text)).toStrictEqual(expected);
  });

  test('one finder serves every keystroke: each gives the first matches in list order, up to the limit', () => {
    const find = snippetFinder(snippets);
    for (const rest of ['', 's', 'snip12', 'snippet 777', '9999', 'zz']) {
      const everyMatch = snippets.filter(
        (s) => (s.shortcut !== null && s.shortcut.startsWith(rest)) || s.title.toLowerCase().includes(rest),
      );
      expect(find(rest), rest).toStrictEqual(everyMatch.slice(0, SNIPPET_ROW_LIMIT));
    }
  });
});

describe('frecency', () => {
  beforeEach(() => localStorage.clear());

  const ids = (list: { id: string }[]) => list.map((c) => c.id);
  const clips = [
    makeClip('a', { created_at: 5 }),
    makeClip('b', { created_at: 4 }),
    makeClip('c', { created_at: 3 }),
    makeClip('d', { created_at: 2 }),
    makeClip('e', { created_at: 1 }),
  ];

  test.each<[string, [string, number][], string[]]>([
    ['an empty table keeps newest first', [], ['a', 'b', 'c', 'd', 'e']],
    ['more pastes first, unpasted after', [['d', 1], ['c', 2], ['c', 3], ['d', 4], ['d', 5]], ['d', 'c', 'a', 'b', 'e']],
    ['equal counts: the later paste first', [['b', 1], ['e', 2]], ['e', 'b', 'a', 'c', 'd']],
    ['equal count and time: the newer clip first', [['e', 7], ['c', 7]], ['c', 'e', 'a', 'b', 'd']],
  ])('%s', (_, pastes, order) => {
    for (const [id, at] of pastes) recordPaste(id, at);
    expect(ids(sortByFrecency(clips))).toStrictEqual(order);
  });

  test('a 21st entry pushes out the lowest count, and among those the oldest paste', () => {
    for (let i = 0; i < 20; i += 1) recordPaste(`k${i}`, 100 + i);
    // Everyone but k3 and k7 gets a second paste: those two are the lowest, k3 the older.
    for (let i = 0; i < 20; i += 1) if (i !== 3 && i !== 7) recordPaste(`k${i}`, 200 + i);
    recordPaste('new', 300);
    const table = readFrecency();
    expect(table.size).toBe(20);
    expect(table.has('k3')).toBe(false);
    expect(table.get('k7')).toStrictEqual({ count: 1, lastUsed: 107 });
    expect(table.get('new')).toStrictEqual({ count: 1, lastUsed: 300 });
    // Stored in rank order: the two-paste entries, then the new one before the older k7.
    expect(Object.keys(JSON.parse(localStorage.getItem(FRECENCY_STORAGE_KEY)!)).slice(-2)).toStrictEqual(['new', 'k7']);
  });

  test.each(['not json', 'null', '[1,2]', '"text"', '42'])(
    'a stored %j reads as empty and is replaced by the next paste',
    (stored) => {
      localStorage.setItem(FRECENCY_STORAGE_KEY, stored);
      expect(readFrecency().size).toBe(0);
      recordPaste('a', 9);
      expect(JSON.parse(localStorage.getItem(FRECENCY_STORAGE_KEY)!)).toStrictEqual({ a: { count: 1, lastUsed: 9 } });
    },
  );
});
