import { describe, expect, test } from 'vitest';
import type { Clip } from '../../api/types';
import { makeClip } from '../../test/fixtures';
import { duplicateIds, filterClips, NO_FILTERS, topSources, type ClipFilters } from './clipListModel';

const ids = (clips: readonly Clip[]) => clips.map((c) => c.id);

describe('filterClips', () => {
  const clips = [
    makeClip('t1', { content_type: 'text', source_app: 'Slack', is_starred: true }),
    makeClip('t2', { content_type: 'text', source_app: 'Code' }),
    makeClip('u1', { content_type: 'url', source_app: 'Slack' }),
  ];

  test.each<[Partial<ClipFilters>, string[]]>([
    [{}, ['t1', 't2', 'u1']],
    [{ type: 'text' }, ['t1', 't2']],
    [{ source: 'Slack' }, ['t1', 'u1']],
    [{ starredOnly: true }, ['t1']],
    [{ type: 'url', source: 'Slack' }, ['u1']],
    [{ type: 'url', starredOnly: true }, []],
  ])('%j keeps %j, in list order', (f, expected) => {
    expect(ids(filterClips(clips, { ...NO_FILTERS, ...f }))).toStrictEqual(expected);
  });
});

describe('topSources', () => {
  const withSources = (...sources: (string | null)[]) => sources.map((s, i) => makeClip(`c${i}`, { source_app: s }));

  test.each<[string, (string | null)[], [string, number][]]>([
    ['most frequent first', ['A', 'B', 'B', 'C', 'C', 'C'], [['C', 3], ['B', 2], ['A', 1]]],
    ['ties keep the order of first appearance', ['B', 'A', 'A', 'B', 'C'], [['B', 2], ['A', 2], ['C', 1]]],
    ['no source and an empty one are left out', [null, '', 'A', null], [['A', 1]]],
    [
      'at most five',
      ['F', 'E', 'E', 'D', 'D', 'D', 'C', 'C', 'C', 'C', 'B', 'B', 'B', 'B', 'B', 'A', 'A', 'A', 'A', 'A', 'A'],
      [['A', 6], ['B', 5], ['C', 4], ['D', 3], ['E', 2]],
    ],
  ])('%s', (_, sources, expected) => {
    expect(topSources(withSources(...sources)).map((s) => [s.name, s.count])).toStrictEqual(expected);
  });
});

describe('duplicateIds', () => {
  test.each<[string, Clip[], string[]]>([
    [
      'the newest copy stays; older ones go, starred or not',
      [
        makeClip('new', { content: 'same', created_at: 3 }),
        makeClip('other', { content: 'other', created_at: 2 }),
        makeClip('mid', { content: 'same', created_at: 2 }),
        makeClip('old', { content: 'same', created_at: 1, is_starred: true }),
      ],
      ['mid', 'old'],
    ],
    [
      'the newest copy stays even when it is not first in the list',
      [makeClip('a', { content: 'x', created_at: 1 }), makeClip('b', { content: 'x', created_at: 5 })],
      ['a'],
    ],
    [
      'among equal times the first in the list stays',
      [makeClip('a', { content: 'x', created_at: 4 }), makeClip('b', { content: 'x', created_at: 4 })],
      ['b'],
    ],
    ['different contents are no duplicates', [makeClip('a'), makeClip('b')], []],
  ])('%s', (_, clips, expected) => {
    expect(duplicateIds(clips)).toStrictEqual(expected);
  });
});
