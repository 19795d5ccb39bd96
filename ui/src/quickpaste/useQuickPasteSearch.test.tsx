import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import type { Clip } from '../api/types';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { makeClip } from '../test/fixtures';
import { candidateClips, type QuickPasteChip } from './chips';
import { useQuickPasteSearch } from './useQuickPasteSearch';

const clips = candidateClips([
  makeClip('t1', { content: 'meeting notes' }),
  makeClip('u1', { content: 'https://example.org', content_type: 'url' }),
  makeClip('s1', { content: 'secret thing', is_secret: true }),
]);

// search_clips answers are held until the test lets them go, one per query.
let pending: Map<string, (clips: Clip[]) => void>;
let bridge: FakeBridge;

beforeEach(() => {
  vi.useFakeTimers();
  pending = new Map();
  bridge = installFakeBridge((name, args) =>
    name === 'search_clips' ? new Promise((resolve) => pending.set(String(args.query), resolve)) : null,
  );
});

afterEach(() => vi.useRealTimers());

function renderSearch(query: string, chip: QuickPasteChip = 'all', enabled = true) {
  return renderHook((p) => useQuickPasteSearch(p.clips, p.query, p.chip, p.enabled), {
    initialProps: { clips, query, chip, enabled },
  });
}

const ids = (list: Clip[]) => list.map((c) => c.id);
const wait = (ms: number) => act(async () => vi.advanceTimersByTimeAsync(ms));

test('the search follows the text 80 ms after its last change, never before', async () => {
  const view = renderSearch('');
  view.rerender({ clips, query: 'meet', chip: 'all', enabled: true });
  await wait(79);
  expect(view.result.current.debouncedQuery).toBe('');
  expect(ids(view.result.current.visibleClips)).toStrictEqual(['t1', 'u1']);
  view.rerender({ clips, query: 'meeting', chip: 'all', enabled: true });
  await wait(79);
  expect(view.result.current.debouncedQuery).toBe('');
  await wait(1);
  expect(view.result.current).toMatchObject({ debouncedQuery: 'meeting', source: 'fuzzy' });
  expect(ids(view.result.current.visibleClips)).toStrictEqual(['t1']);
  expect(view.result.current.fuzzyResults[0].matches?.[0]).toMatchObject({ key: 'content', indices: [[0, 6]] });
  expect(bridge.callsOf('search_clips')).toStrictEqual([]);
});

test('disabled (another mode): no timer, no rows, no full-text request', async () => {
  const view = renderSearch('zzz', 'all', false);
  await wait(200);
  expect(view.result.current).toMatchObject({ debouncedQuery: '', visibleClips: [], source: 'none' });
  expect(bridge.callsOf('search_clips')).toStrictEqual([]);
});

test('the full-text fallback lists only candidates of the chip, in the native order', async () => {
  const view = renderSearch('xq zz', 'all');
  await wait(80);
  expect(bridge.callsOf('search_clips')).toStrictEqual([{ query: 'xq zz', projectId: null }]);
  expect(view.result.current).toMatchObject({ isSearching: true, source: 'fts', visibleClips: [] });
  const outsider = makeClip('elsewhere');
  const secret = makeClip('s1', { is_secret: true });
  await act(async () => pending.get('xq zz')!([clips[1], secret, outsider, clips[0]]));
  expect(view.result.current).toMatchObject({ isSearching: false, source: 'fts' });
  expect(ids(view.result.current.visibleClips)).toStrictEqual(['u1', 't1']);
  view.rerender({ clips, query: 'xq zz', chip: 'url', enabled: true });
  expect(ids(view.result.current.visibleClips)).toStrictEqual(['u1']);
});

test('a slower answer for an older text never replaces the rows of the newer one', async () => {
  const view = renderSearch('xq old');
  await wait(80);
  view.rerender({ clips, query: 'xq new', chip: 'all', enabled: true });
  await wait(80);
  await act(async () => pending.get('xq new')!([clips[0]]));
  await act(async () => pending.get('xq old')!([clips[1]]));
  expect(ids(view.result.current.visibleClips)).toStrictEqual(['t1']);
  expect(view.result.current.debouncedQuery).toBe('xq new');
});

test('a failed full-text search shows nothing and says nothing', async () => {
  bridge = installFakeBridge(() => {
    throw new Error('fts5: syntax error');
  });
  const view = renderSearch('"unbalanced');
  await wait(80);
  await act(async () => undefined);
  expect(view.result.current).toMatchObject({ visibleClips: [], source: 'none', isSearching: false });
});
