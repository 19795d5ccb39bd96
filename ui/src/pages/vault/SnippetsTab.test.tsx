import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { VaultItem } from '../../api/types';
import { deferred } from '../../test/deferred';
import { fail } from '../automations/testSupport';
import { scrollTo } from '../../test/layout';
import { cardIds, chosenFolder, folderNames, makeSnippet, renderSnippetsTab, SNIPPET_CARD_PX, SNIPPETS_VIEWPORT_PX } from './testSupport';
import { answerConfirms } from '../../test/confirm';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const count = () => screen.getByTestId('snippets-count').textContent;
const folderButton = (name: string) => screen.getAllByTestId('vault-folder').find((b) => b.dataset.folder === name)!;
const editor = () => screen.queryByTestId('snippet-editor');
const type = (id: string, value: string) => fireEvent.change(screen.getByTestId(id), { target: { value } });

describe('the folders and their snippets', () => {
  test('with no snippet at all: only "General", the count 0 and the empty state, whose link opens a new snippet', async () => {
    const confirm = answerConfirms(false);
    const bridge = await renderSnippetsTab({ General: [] });
    expect(folderNames()).toStrictEqual(['General']);
    expect(chosenFolder()).toBe('General');
    expect(count()).toBe('0 snippets');
    expect(screen.getByText('Aucun snippet dans ce dossier.')).toBeTruthy();
    expect(bridge.callsOf('get_vault_items')).toStrictEqual([{ folder: 'General' }]);
    fireEvent.click(screen.getByText('Creer le premier snippet'));
    expect(screen.getByText('Nouveau snippet', { selector: 'h3' })).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByTestId('snippet-title'));
    expect(confirm).toStrictEqual([]);
  });

  test.each<[number, string]>([
    [1, '1 snippet'],
    [2, '2 snippets'],
  ])('%i snippet(s) read %j, the cards in answer order', async (n, text) => {
    const items = [7, 3].slice(0, n).map((id) => makeSnippet(id));
    await renderSnippetsTab({ General: items });
    expect(count()).toBe(text);
    expect(cardIds()).toStrictEqual(items.map((i) => i.id));
  });

  test('"Chargement..." shows until the snippets arrive; a failed read still ends it', async () => {
    const answer = deferred<VaultItem[]>();
    await renderSnippetsTab({ General: [] }, { get_vault_items: () => answer.promise });
    expect(screen.getByText('Chargement...')).toBeTruthy();
    await act(async () => answer.reject('database is locked'));
    expect(screen.queryByText('Chargement...')).toBeNull();
    expect(screen.getByText('Aucun snippet dans ce dossier.')).toBeTruthy();
  });

  test('choosing a folder reads its snippets and highlights it; a late answer for an earlier choice is dropped', async () => {
    const archive = deferred<VaultItem[]>();
    const byFolder: Record<string, () => unknown> = {
      General: () => [makeSnippet(1)],
      Archive: () => archive.promise,
      Travail: () => [makeSnippet(2, { folder: 'Travail' })],
    };
    const bridge = await renderSnippetsTab({}, {
      get_vault_folders: () => ['Archive', 'General', 'Travail'],
      get_vault_items: (a) => byFolder[a.folder as string](),
    });
    expect(cardIds()).toStrictEqual([1]);
    fireEvent.click(folderButton('Archive'));
    await act(async () => undefined);
    fireEvent.click(folderButton('Travail'));
    await act(async () => undefined);
    await act(async () => archive.resolve([makeSnippet(9, { folder: 'Archive' })]));
    expect(chosenFolder()).toBe('Travail');
    expect(cardIds()).toStrictEqual([2]);
    expect(folderButton('Travail').getAttribute('aria-current')).toBe('true');
    expect(folderButton('General').getAttribute('aria-current')).toBeNull();
    expect(bridge.callsOf('get_vault_items').map((a) => a.folder)).toStrictEqual(['General', 'Archive', 'Travail']);
  });

  test('a failed folder read keeps "General"', async () => {
    await renderSnippetsTab({ General: [makeSnippet(1)] }, { get_vault_folders: fail('database is locked') });
    expect(folderNames()).toStrictEqual(['General']);
    expect(cardIds()).toStrictEqual([1]);
  });
});

describe('a folder of 10,000 snippets', () => {
  const many = Array.from({ length: 10000 }, (_, i) => makeSnippet(i + 1));
  // The cards in view and the virtualiser's margin of eight on each side.
  const inView = Math.ceil(SNIPPETS_VIEWPORT_PX / SNIPPET_CARD_PX);

  test('puts only the cards in view in the page, in order, and follows the scrolling to the last', async () => {
    await renderSnippetsTab({ General: many });
    expect(count()).toBe('10000 snippets');
    const first = cardIds();
    expect(first[0]).toBe(1);
    expect(first.length).toBeGreaterThanOrEqual(inView);
    expect(first.length).toBeLessThanOrEqual(inView + 2 * 8 + 1);
    expect(first).toStrictEqual([...first].sort((a, b) => a - b));

    await act(async () => scrollTo(screen.getByTestId('snippets-scroll'), 10000 * SNIPPET_CARD_PX));
    const last = cardIds();
    expect(last[last.length - 1]).toBe(10000);
    expect(last.length).toBeLessThanOrEqual(inView + 2 * 8 + 1);
  });

  test('a card far down the list copies and deletes its own snippet', async () => {
    const bridge = await renderSnippetsTab({ General: many });
    await act(async () => scrollTo(screen.getByTestId('snippets-scroll'), 9000 * SNIPPET_CARD_PX));
    const card = screen.getByTestId('snippet-card-9001');
    fireEvent.click(within(card).getByTestId('snippet-copy'));
    await act(async () => undefined);
    expect(bridge.callsOf('copy_to_clipboard')).toStrictEqual([{ content: 'content 9001' }]);
    fireEvent.click(within(card).getByTestId('snippet-delete'));
    await act(async () => undefined);
    expect(bridge.callsOf('delete_vault_item')).toStrictEqual([{ id: 9001 }]);
    expect(screen.queryByTestId('snippet-card-9001')).toBeNull();
    expect(count()).toBe('9999 snippets');
  });
});

describe('saving and deleting', () => {
  test('a new snippet saved in a new folder: the folder is listed, chosen, and shows the snippet', async () => {
    const saved = makeSnippet(5, { folder: 'Travail', title: 'Signature' });
    let stored = false;
    const bridge = await renderSnippetsTab({}, {
      get_vault_folders: () => (stored ? ['General', 'Travail'] : ['General']),
      get_vault_items: (a) => (a.folder === 'Travail' && stored ? [saved] : []),
      create_vault_item: () => {
        stored = true;
        return saved;
      },
    });
    fireEvent.click(screen.getByTestId('new-snippet'));
    type('snippet-title', 'Signature');
    type('snippet-content', 'Cordialement');
    type('snippet-new-folder', ' Travail ');
    fireEvent.click(screen.getByTestId('snippet-submit'));
    await act(async () => undefined);
    expect(bridge.callsOf('create_vault_item')).toHaveLength(1);
    expect(editor()).toBeNull();
    expect(folderNames()).toStrictEqual(['General', 'Travail']);
    expect(chosenFolder()).toBe('Travail');
    expect(folderButton('Travail').getAttribute('aria-current')).toBe('true');
    expect(cardIds()).toStrictEqual([5]);
    expect(count()).toBe('1 snippet');
  });

  test('a failing reload after the save keeps the editor open with its text', async () => {
    let reads = 0;
    await renderSnippetsTab({ General: [] }, { get_vault_folders: () => (++reads > 1 ? Promise.reject('disk I/O error') : ['General']) });
    fireEvent.click(screen.getByTestId('new-snippet'));
    type('snippet-title', 'a');
    type('snippet-content', 'b');
    fireEvent.click(screen.getByTestId('snippet-submit'));
    await act(async () => undefined);
    expect(screen.getByTestId('snippet-editor-error').textContent).toBe('disk I/O error');
    expect(editor()).not.toBeNull();
  });

  test('deleting asks nothing and removes the card at once, before the folder list is read again', async () => {
    const confirm = answerConfirms(false);
    const folders = deferred<string[]>();
    let deleted = false;
    const bridge = await renderSnippetsTab({}, {
      get_vault_folders: () => (deleted ? folders.promise : ['General']),
      get_vault_items: () => [makeSnippet(1), makeSnippet(2)],
      delete_vault_item: () => {
        deleted = true;
        return null;
      },
    });
    fireEvent.click(within(screen.getByTestId('snippet-card-1')).getByTitle('Supprimer'));
    await act(async () => undefined);
    expect(bridge.callsOf('delete_vault_item')).toStrictEqual([{ id: 1 }]);
    expect(cardIds()).toStrictEqual([2]);
    expect(count()).toBe('1 snippet');
    expect(bridge.callsOf('get_vault_folders')).toHaveLength(2);
    expect(confirm).toStrictEqual([]);
  });

  test('deleting the last snippet of a folder falls back to the first folder of the new list', async () => {
    let left = [makeSnippet(4, { folder: 'Travail' })];
    const bridge = await renderSnippetsTab({}, {
      get_vault_folders: () => (left.length ? ['General', 'Travail'] : ['Archive', 'General']),
      get_vault_items: (a) => (a.folder === 'Travail' ? left : [makeSnippet(8, { folder: a.folder as string })]),
      delete_vault_item: () => {
        left = [];
        return null;
      },
    });
    fireEvent.click(folderButton('Travail'));
    await act(async () => undefined);
    fireEvent.click(within(screen.getByTestId('snippet-card-4')).getByTitle('Supprimer'));
    await act(async () => undefined);
    expect(folderNames()).toStrictEqual(['Archive', 'General']);
    expect(chosenFolder()).toBe('Archive');
    expect(bridge.callsOf('get_vault_items').slice(-1)).toStrictEqual([{ folder: 'Archive' }]);
    expect(cardIds()).toStrictEqual([8]);
  });

  test('a failed delete keeps the card and reads nothing again', async () => {
    const bridge = await renderSnippetsTab({ General: [makeSnippet(1)] }, { delete_vault_item: fail('database is locked') });
    fireEvent.click(within(screen.getByTestId('snippet-card-1')).getByTitle('Supprimer'));
    await act(async () => undefined);
    expect(cardIds()).toStrictEqual([1]);
    expect(bridge.callsOf('get_vault_folders')).toHaveLength(1);
  });
});
