import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { VaultItem } from '../../api/types';
import { deferred } from '../../test/deferred';
import type { FakeBridge } from '../../test/fakeBridge';
import type { Answers } from '../automations/testSupport';
import { makeSnippet, renderSnippetsTab } from './testSupport';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

type FieldId = 'title' | 'content' | 'new-folder' | 'folder' | 'type' | 'shortcut';
const field = (id: FieldId) => screen.getByTestId(`snippet-${id}`) as HTMLInputElement;
const type = (id: FieldId, value: string) => fireEvent.change(field(id), { target: { value } });
const editor = () => screen.queryByTestId('snippet-editor');
const redBox = () => screen.queryByTestId('snippet-editor-error')?.textContent ?? null;
const submitButton = () => screen.getByTestId('snippet-submit') as HTMLButtonElement;
const options = (id: FieldId) => [...field(id).querySelectorAll('option')].map((o) => o.value);

async function openNew(answers: Answers = {}, folders = ['Archive', 'General']): Promise<FakeBridge> {
  const bridge = await renderSnippetsTab(Object.fromEntries(folders.map((f) => [f, []])), answers);
  fireEvent.click(screen.getByTestId('new-snippet'));
  return bridge;
}

async function submit() {
  fireEvent.click(submitButton());
  await act(async () => undefined);
}

describe('the fields', () => {
  test.each<[string, string]>([
    ['/a b!c', 'abc'],
    ['Mon-Snip_2', 'Mon-Snip_2'],
    ['//sig.', 'sig'],
    ['é-tè_ü', '-t_'],
    [' \tx y\n', 'xy'],
    ['!?/ ', ''],
  ])('%j typed into the shortcut field becomes %j', async (typed, kept) => {
    await openNew();
    type('shortcut', typed);
    expect(field('shortcut').value).toBe(kept);
  });

  test('a new snippet opens empty, in "General" as "text", whichever folder is chosen', async () => {
    await renderSnippetsTab({ Archive: [makeSnippet(1, { folder: 'Archive' })], General: [] });
    fireEvent.click(screen.getAllByTestId('vault-folder')[0]);
    await act(async () => undefined);
    fireEvent.click(screen.getByText('Nouveau snippet', { selector: 'button' }));
    expect([field('title'), field('content'), field('new-folder'), field('shortcut')].map((f) => f.value)).toStrictEqual(['', '', '', '']);
    expect([field('folder').value, field('type').value]).toStrictEqual(['General', 'text']);
    expect(options('type')).toStrictEqual(['text', 'code', 'email', 'url']);
    expect(submitButton().textContent).toBe('Creer');
  });

  test('the folder list offers the new-folder text, trimmed, while it is not blank', async () => {
    await openNew();
    expect(options('folder')).toStrictEqual(['Archive', 'General']);
    type('new-folder', '  Travail ');
    expect(options('folder')).toStrictEqual(['Archive', 'General', 'Travail']);
    type('new-folder', '   ');
    expect(options('folder')).toStrictEqual(['Archive', 'General']);
  });
});

describe('saving', () => {
  test.each<[string, string, string]>([
    ['blank title', '', 'Bonjour'],
    ['title of spaces', '   ', 'Bonjour'],
    ['blank content', 'Salut', ''],
    ['content of blank lines', 'Salut', ' \n\t\n '],
  ])('%s: "Titre et contenu requis." and nothing sent', async (_, title, content) => {
    const bridge = await openNew();
    type('title', title);
    type('content', content);
    await submit();
    expect(redBox()).toBe('Titre et contenu requis.');
    expect(bridge.callsOf('create_vault_item')).toStrictEqual([]);
    expect(editor()).not.toBeNull();
  });

  test.each<[string, string, string, string, string | null]>([
    ['blank shortcut, the list folder', '', 'Archive', '', null],
    ['a shortcut, the list folder', ' Sig-1 ', 'Archive', '', 'Sig-1'],
    ['a new folder wins over the list', 'sig', 'Archive', '  Travail ', 'sig'],
    ['a blank new folder leaves the list choice', '', 'Archive', '   ', null],
  ])('%s', async (_, shortcut, listFolder, newFolder, sentShortcut) => {
    const bridge = await openNew({ create_vault_item: (a) => makeSnippet(1, { folder: a.folder as string }) });
    type('title', '  Salut  ');
    type('content', '\n\n  Bonjour,\nA bientot  \n\n');
    type('folder', listFolder);
    type('new-folder', newFolder);
    type('shortcut', shortcut);
    type('type', 'email');
    await submit();
    expect(bridge.callsOf('create_vault_item')).toStrictEqual([
      { title: 'Salut', content: 'Bonjour,\nA bientot', folder: newFolder.trim() || listFolder, shortcut: sentShortcut, itemType: 'email' },
    ]);
    expect(editor()).toBeNull();
  });

  test.each<[string, string | null, string]>([
    ['keeps "snippet" when no type is picked', null, 'snippet'],
    ['sends the type picked instead', 'url', 'url'],
  ])('editing an imported snippet %s', async (_, picked, sent) => {
    const item = makeSnippet(12, { title: 'Adresse', content: '1 rue Haute', folder: 'Espanso', shortcut: 'adr', type: 'snippet' });
    const bridge = await renderSnippetsTab({ General: [], Espanso: [item] });
    fireEvent.click(screen.getAllByTestId('vault-folder')[1]);
    await act(async () => undefined);
    fireEvent.click(within(screen.getByTestId('snippet-card-12')).getByTitle('Modifier'));
    expect(screen.getByText('Modifier le snippet')).toBeTruthy();
    expect(submitButton().textContent).toBe('Mettre a jour');
    expect([field('title').value, field('content').value, field('folder').value, field('shortcut').value, field('type').value]).toStrictEqual([
      'Adresse',
      '1 rue Haute',
      'Espanso',
      'adr',
      'snippet',
    ]);
    if (picked) type('type', picked);
    await submit();
    expect(bridge.callsOf('update_vault_item')).toStrictEqual([
      { id: 12, title: 'Adresse', content: '1 rue Haute', folder: 'Espanso', shortcut: 'adr', itemType: sent },
    ]);
    expect(bridge.callsOf('create_vault_item')).toStrictEqual([]);
  });

  test('a taken shortcut is said in French, keeps the form as typed, and can be tried again', async () => {
    const refusal = 'UNIQUE constraint failed: vault_items.shortcut';
    const second = deferred<VaultItem>();
    let calls = 0;
    await openNew({ create_vault_item: () => (++calls === 1 ? Promise.reject(refusal) : second.promise) });
    type('title', 'Sig');
    type('content', 'Cordialement');
    type('new-folder', 'Travail');
    type('shortcut', 'sig');
    await submit();
    expect(redBox()).toBe('Ce raccourci est deja pris par un autre snippet : choisissez-en un autre.');
    expect([field('title').value, field('content').value, field('new-folder').value, field('shortcut').value]).toStrictEqual([
      'Sig',
      'Cordialement',
      'Travail',
      'sig',
    ]);
    expect(submitButton().disabled).toBe(false);

    fireEvent.click(submitButton());
    expect(submitButton().textContent).toBe('Sauvegarde...');
    expect(submitButton().disabled).toBe(true);
    await act(async () => second.reject(new Error('disk I/O error')));
    expect(redBox()).toBe('disk I/O error');
    expect(submitButton().textContent).toBe('Creer');
    expect(editor()).not.toBeNull();
  });
});

describe('closing', () => {
  test('a click on the panel keeps the editor; the backdrop, "Annuler" and the X close it without saving', async () => {
    const bridge = await openNew();
    for (const close of [() => screen.getByTestId('snippet-editor'), () => screen.getByText('Annuler'), () => screen.getByTestId('snippet-editor-close')]) {
      type('title', 'Brouillon');
      fireEvent.click(screen.getByText('Contenu'));
      expect(editor()).not.toBeNull();
      fireEvent.click(close());
      expect(editor()).toBeNull();
      fireEvent.click(screen.getByTestId('new-snippet'));
      expect(field('title').value).toBe('');
    }
    expect(bridge.callsOf('create_vault_item')).toStrictEqual([]);
  });

  test('a save that ends after its editor was closed leaves the editor opened since', async () => {
    const save = deferred<VaultItem>();
    const bridge = await openNew({ create_vault_item: () => save.promise });
    type('title', 'a');
    type('content', 'b');
    await submit();
    fireEvent.click(screen.getByText('Annuler'));
    fireEvent.click(screen.getByTestId('new-snippet'));
    await act(async () => save.resolve(makeSnippet(1)));
    expect(editor()).not.toBeNull();
    expect(bridge.callsOf('create_vault_item')).toHaveLength(1);
  });
});
