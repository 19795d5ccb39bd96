import { describe, expect, test } from 'vitest';
import type { Clip } from '../../api/types';
import { makeClip, makeProject } from '../../test/fixtures';
import { pageFigures, recentClips, type ProjectFigures } from './projectFigures';

// A clip of project `p` (null: none) of type `type`, made at `at`.
const c = (id: string, p: string | null, type: string, at: number): Clip =>
  makeClip(id, { project_id: p, content_type: type, created_at: at });

const projects = [makeProject('a'), makeProject('b')];

describe('per-project figures', () => {
  test.each<[string, Clip[], ProjectFigures]>([
    ['no clips', [c('x', 'b', 'url', 9)], { count: 0, latest: null, dominantType: null }],
    ['one clip', [c('1', 'a', 'code', 5)], { count: 1, latest: 5, dominantType: 'code' }],
    [
      'the latest is the greatest time, wherever it stands',
      [c('1', 'a', 'text', 10), c('2', 'a', 'text', 30), c('3', 'a', 'text', 20)],
      { count: 3, latest: 30, dominantType: 'text' },
    ],
    [
      'the most frequent type wins over the newest',
      [c('1', 'a', 'url', 40), c('2', 'a', 'text', 30), c('3', 'a', 'text', 20)],
      { count: 3, latest: 40, dominantType: 'text' },
    ],
    [
      'half url, half text: the type of the newest clip',
      [c('1', 'a', 'url', 40), c('2', 'a', 'text', 30), c('3', 'a', 'text', 20), c('4', 'a', 'url', 10)],
      { count: 4, latest: 40, dominantType: 'url' },
    ],
    [
      'the same tie the other way round',
      [c('1', 'a', 'text', 40), c('2', 'a', 'url', 30), c('3', 'a', 'url', 20), c('4', 'a', 'text', 10)],
      { count: 4, latest: 40, dominantType: 'text' },
    ],
    [
      'a three-way tie, with other projects in between',
      [c('0', 'b', 'url', 50), c('1', 'a', 'json', 40), c('2', null, 'url', 35), c('3', 'a', 'code', 30), c('4', 'a', 'url', 20)],
      { count: 3, latest: 40, dominantType: 'json' },
    ],
  ])('%s', (_, clips, expected) => {
    expect(pageFigures(clips, projects).projects.get('a')).toStrictEqual(expected);
  });

  test('the header counts every clip with a project, listed or not; unlisted projects get no figures', () => {
    // As a clip added through the browser extension is announced: no project key at all.
    const announced = { id: '5', content: 'x', content_type: 'text', created_at: 5 } as Clip;
    const clips = [announced, c('1', 'a', 'text', 4), c('2', null, 'text', 3), c('3', 'gone', 'text', 2), c('4', 'b', 'url', 1)];
    const figures = pageFigures(clips, projects);
    expect([figures.assigned, figures.total]).toStrictEqual([3, 5]);
    expect([...figures.projects.keys()]).toStrictEqual(['a', 'b']);
    expect([figures.projects.get('a')?.count, figures.projects.get('b')?.count]).toStrictEqual([1, 1]);
  });
});

test('the recent clips are the first five of the project in store order', () => {
  const clips = [
    ...Array.from({ length: 4 }, (_, i) => c(`a${i}`, 'a', 'text', 100 - i)),
    c('b0', 'b', 'text', 50),
    c('n0', null, 'text', 49),
    ...Array.from({ length: 3 }, (_, i) => c(`a${i + 4}`, 'a', 'text', 40 - i)),
  ];
  expect(recentClips(clips, 'a').map((x) => x.id)).toStrictEqual(['a0', 'a1', 'a2', 'a3', 'a4']);
  expect(recentClips(clips, 'b').map((x) => x.id)).toStrictEqual(['b0']);
  expect(recentClips(clips, 'none')).toStrictEqual([]);
});
