import { DndContext } from '@dnd-kit/core';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Clip } from '../../api/types';
import { typeFilterOptions } from '../../lib/ui';
import { useClipStore } from '../../stores/clipStore';
import { useProjectStore } from '../../stores/projectStore';
import { useToastStore } from '../../stores/toastStore';
import { installFakeBridge, type FakeBridge } from '../../test/fakeBridge';
import { makeClip, makeProject } from '../../test/fixtures';
import { enableElementScrolling, fakeHeights, scrollTo } from '../../test/layout';
import { ClipList } from './ClipList';

const VIEWPORT = 600;
const ROW = 72;

const initial = {
  clips: useClipStore.getState(),
  projects: useProjectStore.getState(),
  toasts: useToastStore.getState(),
};

let bridge: FakeBridge;
const writeText = vi.fn((_: string) => Promise.resolve());

beforeEach(() => {
  useClipStore.setState(initial.clips, true);
  useProjectStore.setState(initial.projects, true);
  useToastStore.setState(initial.toasts, true);
  bridge = installFakeBridge();
  writeText.mockClear();
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  fakeHeights((el) => {
    if (el.dataset.testid === 'clip-list-scroll') return VIEWPORT;
    return el.hasAttribute('data-index') ? ROW : 0;
  });
  enableElementScrolling();
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function renderList(clips: Clip[], state: Partial<ReturnType<typeof useClipStore.getState>> = {}) {
  useClipStore.setState({ clips, ...state });
  render(
    <DndContext>
      <ClipList />
    </DndContext>,
  );
}

const scroller = () => screen.getByTestId('clip-list-scroll');
const card = (id: string) => screen.getByTestId(`clip-card-${id}`);
const storeClip = (id: string) => useClipStore.getState().clips.find((c) => c.id === id) as Clip;
const clickRow = (id: string) => fireEvent.click(within(card(id)).getByText(storeClip(id).content));
const press = (key: string, mods: { ctrlKey?: boolean; metaKey?: boolean } = {}) =>
  fireEvent.keyDown(scroller(), { key, ...mods });
const click = (text: string) => fireEvent.click(screen.getByText(text));
// The bar above the rows; chip labels may also appear inside the cards.
const bar = () => within(screen.getByRole('toolbar'));
const chip = (label: string) => fireEvent.click(bar().getByText(label));
const barTitled = (title: string) => fireEvent.click(bar().getByTitle(title));
const messages = () => useToastStore.getState().toasts.map((t) => t.message);
const selectedId = () => useClipStore.getState().selectedClip?.id ?? null;

/** Ids of the rows in the page, top to bottom. */
function shownIds(): string[] {
  const rows = screen.queryByTestId('clip-list-scroll')?.querySelectorAll('[data-index]') ?? [];
  return [...rows].map((row) => row.querySelector('[data-testid^="clip-card-"]')!.getAttribute('data-testid')!.slice(10));
}

function typeChips(): string[] {
  return typeFilterOptions.flatMap((o) => bar().queryByText(o.label)?.closest('button')?.textContent ?? []);
}

const abc = () => [
  makeClip('a', { content_type: 'text' }),
  makeClip('b', { content_type: 'text' }),
  makeClip('c', { content_type: 'url' }),
];

describe('filter chips', () => {
  test('only the types present get a chip, with counts that filtering leaves alone', () => {
    renderList(abc());
    expect(typeChips()).toStrictEqual(['Tout', 'Texte2', 'URL1']);
    chip('URL');
    expect(shownIds()).toStrictEqual(['c']);
    expect(typeChips()).toStrictEqual(['Tout', 'Texte2', 'URL1']);
    chip('Tout');
    expect(shownIds()).toStrictEqual(['a', 'b', 'c']);
  });

  test('six sources give chips to the five most frequent; the active chip clicked again clears it', () => {
    const sources = ['A', 'A', 'A', 'A', 'A', 'A', 'B', 'B', 'B', 'B', 'B', 'C', 'C', 'C', 'C', 'D', 'D', 'D', 'E', 'E', 'F'];
    renderList(sources.map((s, i) => makeClip(`${s}${i}`, { source_app: s })));
    const titled = ['A', 'B', 'C', 'D', 'E', 'F'].filter((s) => bar().queryByTitle(`Filtrer par ${s}`));
    expect(titled).toStrictEqual(['A', 'B', 'C', 'D', 'E']);
    barTitled('Filtrer par E');
    expect(shownIds()).toStrictEqual(['E18', 'E19']);
    barTitled('Filtrer par E');
    expect(screen.getByText(`${sources.length} clips`)).toBeTruthy();
  });

  test('"Reset" appears with any filter and clears type, source and starred', () => {
    renderList([makeClip('a', { source_app: 'Slack', is_starred: true }), makeClip('b', { content_type: 'url' })]);
    expect(bar().queryByText('Reset')).toBeNull();
    chip('Texte');
    barTitled('Filtrer par Slack');
    chip('Epingles');
    expect(shownIds()).toStrictEqual(['a']);
    expect(screen.getByText('1 / 2 clips')).toBeTruthy();
    chip('Reset');
    expect(shownIds()).toStrictEqual(['a', 'b']);
    expect(bar().queryByText('Reset')).toBeNull();
  });

  test('a new search text resets the filters while an open multi-selection keeps its ticks', () => {
    renderList(abc());
    chip('URL');
    chip('Sélection');
    clickRow('c');
    expect(bar().getByText('1 sélectionné')).toBeTruthy();
    act(() => useClipStore.setState({ searchQuery: 'x' }));
    expect(shownIds()).toStrictEqual(['a', 'b', 'c']);
    expect(bar().getByText('1 sélectionné')).toBeTruthy();
    chip('Annuler');
    expect(bar().queryByText('Reset')).toBeNull();
  });
});

describe('multi-selection', () => {
  test('clicks tick rows instead of selecting them; the bulk footer shows from the first tick', () => {
    renderList(abc());
    chip('Sélection');
    expect(screen.getByText('3 clips')).toBeTruthy();
    press('ArrowDown');
    clickRow('a');
    clickRow('b');
    clickRow('a');
    expect(selectedId()).toBeNull();
    expect(bar().getByText('1 sélectionné')).toBeTruthy();
    expect(screen.getByText('1 clip')).toBeTruthy();
    // No project loaded: no project menu.
    expect(screen.queryByText('Projet ▾')).toBeNull();
  });

  test('select-all ticks exactly the filtered clips, and unticks once they all are', async () => {
    renderList(abc());
    chip('Texte');
    chip('Sélection');
    barTitled('Tout sélectionner');
    expect(bar().getByText('2 sélectionnés')).toBeTruthy();
    barTitled('Tout désélectionner');
    expect(bar().getByText('0 sélectionné')).toBeTruthy();
    chip('Tout sélec.');
    click('Supprimer');
    await waitFor(() => expect(bar().getByText('Sélection')).toBeTruthy());
    expect(useClipStore.getState().clips.map((c) => c.id)).toStrictEqual(['c']);
  });

  const summary = () =>
    useClipStore.getState().clips.map((c) => `${c.id}${c.is_starred ? '*' : ''}${c.project_id ? `@${c.project_id}` : ''}`);

  test.each<[string, string[], string[]]>([
    ['Supprimer deletes the ticked clips at once', ['Supprimer'], ['c*']],
    ['Epingler stars them', ['Epingler'], ['a*', 'b*', 'c*']],
    ['Désépingler unstars them', ['Désépingler'], ['a', 'b', 'c*']],
    ['a project of the menu gets them', ['Projet ▾', 'Work'], ['a*@p1', 'b@p1', 'c*']],
  ])('%s, then bulk mode ends', async (_, clicks, after) => {
    useProjectStore.setState({ projects: [makeProject('p1', { name: 'Work' })] });
    renderList([makeClip('a', { is_starred: true }), makeClip('b'), makeClip('c', { is_starred: true })]);
    chip('Sélection');
    clickRow('a');
    clickRow('b');
    expect(screen.getByText('2 clips')).toBeTruthy();
    clicks.forEach(click);
    await waitFor(() => expect(bar().getByText('Sélection')).toBeTruthy());
    expect(summary()).toStrictEqual(after);
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('keyboard', () => {
  test('a click on a row selects its clip', () => {
    renderList(abc());
    clickRow('b');
    expect(selectedId()).toBe('b');
  });

  test.each<[string | null, string, string]>([
    [null, 'ArrowDown', 'a'],
    [null, 'ArrowUp', 'a'],
    ['a', 'ArrowDown', 'b'],
    ['b', 'ArrowUp', 'a'],
    ['a', 'ArrowUp', 'a'],
    ['c', 'ArrowDown', 'c'],
  ])('from %s, %s selects %s', (from, key, to) => {
    const clips = abc();
    renderList(clips, { selectedClip: clips.find((c) => c.id === from) ?? null });
    expect(press(key)).toBe(false); // default prevented
    expect(selectedId()).toBe(to);
  });

  test('a selected clip hidden by the filters counts as no selection for the arrows', () => {
    const clips = abc();
    renderList(clips, { selectedClip: clips[2] });
    chip('Texte');
    press('ArrowUp');
    expect(selectedId()).toBe('a');
  });

  test.each([
    ['Enter', {}],
    ['c', { ctrlKey: true }],
    ['c', { metaKey: true }],
  ])('%s %j copies the selected clip, even a filtered-out one, and shows "Copie"', async (key, mods) => {
    const clips = abc();
    renderList(clips, { selectedClip: clips[2] });
    chip('Texte');
    expect(press(key, mods)).toBe(false);
    await waitFor(() => expect(messages()).toStrictEqual(['Copie']));
    expect(writeText.mock.calls).toStrictEqual([['content c']]);
  });

  test('with no selected clip, Enter and Ctrl+C do nothing', async () => {
    renderList(abc());
    press('Enter');
    press('c', { ctrlKey: true });
    await act(async () => undefined);
    expect(writeText).not.toHaveBeenCalled();
    expect(messages()).toStrictEqual([]);
  });

  test('keys typed into a text field inside a row stay in the field', () => {
    const clips = abc();
    renderList(clips, { selectedClip: clips[0] });
    const field = card('a').appendChild(document.createElement('input'));
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(selectedId()).toBe('a');
    expect(writeText).not.toHaveBeenCalled();
  });
});

describe('duplicates', () => {
  test('three equal contents: the two older copies, starred one included, go after confirmation', async () => {
    renderList([
      makeClip('new', { content: 'same', created_at: 3 }),
      makeClip('other', { created_at: 3 }),
      makeClip('mid', { content: 'same', created_at: 2 }),
      makeClip('old', { content: 'same', created_at: 1, is_starred: true }),
    ]);
    expect(screen.getByTitle('2 doublons détectés').textContent).toBe('2 doublons');
    click('2 doublons');
    expect(screen.getByText('Supprimer 2 doublons ?')).toBeTruthy();
    click('Annuler');
    expect(screen.queryByText('Supprimer 2 doublons ?')).toBeNull();
    click('2 doublons');
    click('Confirmer');
    await waitFor(() => expect(messages()).toStrictEqual(['2 doublons supprimés']));
    expect(useClipStore.getState().clips.map((c) => c.id)).toStrictEqual(['new', 'other']);
    expect(bridge.callsOf('delete_clip')).toStrictEqual([{ clipId: 'mid' }, { clipId: 'old' }]);
    expect(screen.queryByTitle(/détecté/)).toBeNull();
  });

  test('the confirmation goes when the duplicates go meanwhile (one deleted elsewhere)', () => {
    renderList([makeClip('a', { content: 'x', created_at: 2 }), makeClip('b', { content: 'x', created_at: 1 })]);
    fireEvent.click(screen.getByTitle('1 doublon détecté'));
    act(() => useClipStore.setState({ clips: [makeClip('a', { content: 'x', created_at: 2 })] }));
    expect(screen.queryByText(/^Supprimer/)).toBeNull();
    expect(screen.getByText('1 clip')).toBeTruthy();
  });

  test('one duplicate reads in the singular', async () => {
    renderList([makeClip('a', { content: 'x', created_at: 2 }), makeClip('b', { content: 'x', created_at: 1 })]);
    fireEvent.click(screen.getByTitle('1 doublon détecté'));
    click('Confirmer');
    await waitFor(() => expect(messages()).toStrictEqual(['1 doublon supprimé']));
  });
});

describe('body and footer', () => {
  test.each<[string, Clip[], string | null]>([
    ['many clips', abc(), '3 clips'],
    ['one clip', [makeClip('a')], '1 clip'],
    ['no clip: no footer', [], null],
  ])('footer count, %s', (_, clips, text) => {
    renderList(clips);
    expect(screen.queryByText(/\d+ clips?$/)?.textContent ?? null).toBe(text);
  });

  test.each<[string, Partial<ReturnType<typeof useClipStore.getState>>, string[]]>([
    ['a search that found nothing', { searchQuery: 'zzz' }, ['Aucun resultat']],
    ['an empty history', {}, ['Aucun clip.', 'Copiez quelque chose pour commencer.']],
  ])('empty message for %s', (_, state, texts) => {
    renderList([], state);
    const empty = screen.getByTestId('clips-empty');
    texts.forEach((t) => expect(within(empty).getByText(t)).toBeTruthy());
    expect(within(empty).queryByText('Effacer les filtres')).toBeNull();
  });

  test('a filter that keeps nothing offers "Effacer les filtres", which clears type and starred', () => {
    renderList([makeClip('a', { content_type: 'url' }), makeClip('b')]);
    chip('URL');
    chip('Epingles');
    expect(within(screen.getByTestId('clips-empty')).getByText('Aucun clip pour ce filtre.')).toBeTruthy();
    click('Effacer les filtres');
    expect(shownIds()).toStrictEqual(['a', 'b']);
  });

  test('with only a source filter left without clips, "Effacer les filtres" keeps it and "Reset" clears it', () => {
    renderList([makeClip('a', { source_app: 'Slack' }), makeClip('b')]);
    barTitled('Filtrer par Slack');
    act(() => useClipStore.setState({ clips: [storeClip('b')] }));
    click('Effacer les filtres');
    expect(screen.getByTestId('clips-empty')).toBeTruthy();
    chip('Reset');
    expect(shownIds()).toStrictEqual(['b']);
  });

  test.each<[string, Clip[], string[], number]>([
    ['clips on screen stay while a reload runs', abc(), ['a', 'b', 'c'], 0],
    ['no clip yet shows seven placeholders', [], [], 7],
  ])('loading: %s', (_, clips, rows, placeholders) => {
    renderList(clips, { isLoading: true });
    expect(shownIds()).toStrictEqual(rows);
    expect(screen.getByTestId('clip-list').querySelector('[aria-busy]')?.children.length ?? 0).toBe(placeholders);
    expect(screen.queryByText(/clips?$/)).toBeNull();
    expect(screen.queryByTestId('clips-empty')).toBeNull();
  });
});

describe('virtual rows', () => {
  const many = () => Array.from({ length: 500 }, (_, i) => makeClip(`c${i}`, { created_at: 500 - i }));

  test('500 clips put only a window of rows in the page, which follows the scrolling', async () => {
    renderList(many());
    const first = shownIds();
    expect(first[0]).toBe('c0');
    expect(first.length).toBeLessThanOrEqual(Math.ceil(VIEWPORT / ROW) + 1 + 8);
    act(() => scrollTo(scroller(), 250 * ROW));
    await waitFor(() => expect(shownIds()).toContain('c250'));
    expect(shownIds()).not.toContain('c0');
    expect(shownIds().length).toBeLessThanOrEqual(Math.ceil(VIEWPORT / ROW) + 1 + 16);
  });

  test('a newly selected row out of view is scrolled into view; one in view scrolls nothing', async () => {
    const clips = many();
    renderList(clips);
    act(() => useClipStore.getState().selectClip(clips[3]));
    expect(scroller().scrollTop).toBe(0);
    act(() => useClipStore.getState().selectClip(clips[300]));
    await waitFor(() => expect(shownIds()).toContain('c300'));
    // Aligned to the bottom edge: the row's end (4 px of space above the first row) meets the viewport's.
    expect(scroller().scrollTop).toBe(4 + 301 * ROW - VIEWPORT);
  });
});
