import { DndContext } from '@dnd-kit/core';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Clip } from '../../api/types';
import { typeFilterOptions } from '../../lib/ui';
import { useClipStore } from '../../stores/clipStore';
import { useToastStore } from '../../stores/toastStore';
import { installFakeBridge } from '../../test/fakeBridge';
import { makeClip } from '../../test/fixtures';
import { fakeHeights } from '../../test/layout';
import { PinnedPage } from './PinnedPage';

const VIEWPORT = 600;
const ROW = 72;

const initial = { clips: useClipStore.getState(), toasts: useToastStore.getState() };
const writeText = vi.fn((_: string) => Promise.resolve());

beforeEach(() => {
  useClipStore.setState(initial.clips, true);
  useToastStore.setState(initial.toasts, true);
  installFakeBridge();
  writeText.mockClear();
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  fakeHeights((el) => {
    if (el.dataset.testid === 'pinned-scroll') return VIEWPORT;
    return el.hasAttribute('data-index') ? ROW : 0;
  });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const pin = (id: string, over: Partial<Clip> = {}) => makeClip(id, { is_starred: true, ...over });

function renderPage(clips: Clip[]) {
  useClipStore.setState({ clips });
  return render(
    <DndContext>
      <PinnedPage />
    </DndContext>,
  );
}

const page = () => within(screen.getByTestId('pinned-page'));
const field = () => screen.getByTestId('pinned-search') as HTMLInputElement;
const search = (text: string) => fireEvent.change(field(), { target: { value: text } });
const rows = () => [...(screen.queryByTestId('pinned-scroll')?.querySelectorAll('[data-index]') ?? [])] as HTMLElement[];
const shownIds = () => rows().map((r) => r.querySelector('[data-testid^="clip-card-"]')!.getAttribute('data-testid')!.slice(10));
/** Each row's badge: its number, "check" while it marks a copy, "" for rows without one. */
const badges = () =>
  rows().map((r) => {
    const badge = r.querySelector('[data-testid="pinned-badge"]');
    return badge === null ? '' : badge.textContent || (badge.querySelector('svg') ? 'check' : '?');
  });
const count = () => page().getByText(/^\d+ epingles?$/).textContent;
const messages = () => useToastStore.getState().toasts.map((t) => t.message);
const toolbar = () => within(screen.getByRole('toolbar'));
const typeChips = () => typeFilterOptions.flatMap((o) => toolbar().queryByText(o.label)?.closest('button')?.textContent ?? []);
const press = (key: string, target: Element | Window = window) => fireEvent.keyDown(target, { key });

describe('the list', () => {
  test('lists the starred clips that are not secret, in store order', () => {
    renderPage([pin('a'), makeClip('b'), pin('s', { is_secret: true, content: 'hunter2' }), pin('c')]);
    expect(shownIds()).toStrictEqual(['a', 'c']);
    expect(count()).toBe('2 epingles');
    search('hunter2');
    expect(shownIds()).toStrictEqual([]);
  });

  test.each<[string, string[]]>([
    ['', ['hello', 'notes', 'tagged']],
    ['hello', ['hello']],
    ['HELLO', ['hello']],
    ['deploy', ['notes']],
    ['URGENT', ['tagged']],
    ['fix', ['tagged']],
    ['zzz', []],
  ])('the search %j finds %j in content, summary or tags, in any case', (text, ids) => {
    renderPage([
      pin('hello', { content: 'Hello World' }),
      pin('notes', { content: 'x', summary: 'Deploy notes' }),
      pin('tagged', { content: 'y', tags: ['urgent-FIX'] }),
    ]);
    search(text);
    expect(shownIds()).toStrictEqual(ids);
  });

  test.each<[string, Clip[], string, string[]]>([
    ['none pinned', [], '0 epingles', ['Aucun clip epingle.', "Epinglez un clip depuis l'historique pour le retrouver ici."]],
    ['one pinned', [pin('a')], '1 epingle', ['1-9 copie rapide · / pour rechercher']],
    ['two pinned', [pin('a'), pin('b')], '2 epingles', ['1-9 copie rapide · / pour rechercher']],
  ])('%s: header %j and the texts below', (_, clips, header, texts) => {
    renderPage(clips);
    expect(count()).toBe(header);
    texts.forEach((t) => expect(page().getByText(t)).toBeTruthy());
    expect(page().queryByText('Reset')).toBeNull();
  });

  test('chips count the search matches whatever the type; Reset clears search and type', () => {
    renderPage([pin('t', { content: 'alpha' }), pin('u1', { content_type: 'url', content: 'alpha.io' }), pin('u2', { content_type: 'url' })]);
    expect(typeChips()).toStrictEqual(['Tout', 'Texte1', 'URL2']);
    fireEvent.click(toolbar().getByText('URL'));
    expect(shownIds()).toStrictEqual(['u1', 'u2']);
    search('alpha');
    expect(shownIds()).toStrictEqual(['u1']);
    expect(typeChips()).toStrictEqual(['Tout', 'Texte1', 'URL1']);
    search('zzz');
    expect(typeChips()).toStrictEqual(['Tout']);
    expect(page().getByText('Aucun resultat')).toBeTruthy();
    expect(page().queryByText('1-9 copie rapide · / pour rechercher')).toBeNull();
    fireEvent.click(page().getByText('Reset'));
    expect(field().value).toBe('');
    expect(shownIds()).toStrictEqual(['t', 'u1', 'u2']);
    expect(page().queryByText('Reset')).toBeNull();
  });

  test('the clear button of the search empties it and gives it the focus', () => {
    renderPage([pin('a'), pin('b')]);
    search('content a');
    fireEvent.click(page().getByTitle('Effacer'));
    expect(field().value).toBe('');
    expect(document.activeElement).toBe(field());
    expect(shownIds()).toStrictEqual(['a', 'b']);
  });

  test('many pinned clips put only a window of rows in the page; the first nine carry their number', () => {
    renderPage(Array.from({ length: 200 }, (_, i) => pin(`p${i}`)));
    expect(rows().length).toBeLessThanOrEqual(Math.ceil(VIEWPORT / ROW) + 1 + 6);
    expect(badges().slice(0, 10)).toStrictEqual(['1', '2', '3', '4', '5', '6', '7', '8', '9', '']);
  });

  test('starring and unstarring in the store changes the list at once', () => {
    renderPage([pin('a'), makeClip('b')]);
    act(() => useClipStore.setState({ clips: [makeClip('a'), pin('b')] }));
    expect(shownIds()).toStrictEqual(['b']);
  });
});

describe('keys', () => {
  test('2 copies the second row, toasts "Clip 2 copie" and checks its badge for 1200 ms', async () => {
    renderPage([pin('a'), pin('b', { content: 'second' })]);
    vi.useFakeTimers();
    let passed = true;
    await act(async () => {
      passed = press('2');
    });
    expect(passed).toBe(false);
    expect(writeText.mock.calls).toStrictEqual([['second']]);
    expect(messages()).toStrictEqual(['Clip 2 copie']);
    expect(badges()).toStrictEqual(['1', 'check']);
    act(() => vi.advanceTimersByTime(1199));
    expect(badges()).toStrictEqual(['1', 'check']);
    act(() => vi.advanceTimersByTime(1));
    expect(badges()).toStrictEqual(['1', '2']);
  });

  test('a refused clipboard write says nothing and marks no badge', async () => {
    writeText.mockRejectedValueOnce(new Error('denied'));
    renderPage([pin('a')]);
    await act(async () => void press('1'));
    expect(messages()).toStrictEqual([]);
    expect(badges()).toStrictEqual(['1']);
  });

  test.each<[string, string, () => Element | Window]>([
    ['3 with two rows', '3', () => window],
    ['1 typed in the search field', '1', field],
    ['"/" typed in the search field', '/', field],
    ['0, not a row number', '0', () => window],
  ])('%s is let through and copies nothing', async (_, key, target) => {
    renderPage([pin('a'), pin('b')]);
    let passed = false;
    await act(async () => {
      passed = press(key, target());
    });
    expect(passed).toBe(true);
    expect(writeText).not.toHaveBeenCalled();
    expect(messages()).toStrictEqual([]);
  });

  test('"/" focuses the search field', () => {
    renderPage([pin('a')]);
    expect(press('/')).toBe(false);
    expect(document.activeElement).toBe(field());
  });

  test('the digits follow the shown list, and stop when the page goes', async () => {
    const view = renderPage([pin('a', { content: 'apple' }), pin('b', { content: 'banana' })]);
    search('banana');
    await act(async () => void press('1', document.body));
    expect(writeText.mock.calls).toStrictEqual([['banana']]);
    view.unmount();
    await act(async () => void press('1'));
    expect(writeText).toHaveBeenCalledTimes(1);
  });
});

describe('detail area', () => {
  const placeholder = () => screen.queryByText('Selectionnez un snippet');

  test('shows the selected clip while it is starred, else the placeholder', () => {
    renderPage([pin('a'), pin('b')]);
    expect(placeholder()).not.toBeNull();
    expect(page().getByText('Appuyer sur 1-9 pour copie instantanee')).toBeTruthy();
    fireEvent.click(within(screen.getByTestId('clip-card-b')).getByText('content b'));
    expect(useClipStore.getState().selectedClip?.id).toBe('b');
    expect(screen.getByTestId('clip-card-b').dataset.selected).toBe('true');
    expect(screen.getByTestId('clip-detail')).toBeTruthy();
    act(() => useClipStore.getState().patchClip('b', { is_starred: false }));
    expect(screen.queryByTestId('clip-detail')).toBeNull();
    expect(placeholder()).not.toBeNull();
  });

  test('a selected clip that is not starred keeps the placeholder', () => {
    renderPage([pin('a')]);
    act(() => useClipStore.getState().selectClip(makeClip('x')));
    expect(screen.queryByTestId('clip-detail')).toBeNull();
    expect(placeholder()).not.toBeNull();
  });
});
