import { beforeEach, describe, expect, test } from 'vitest';
import type { VaultItem } from '../api/types';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { forgetSnippets, readSnippets } from './snippetLists';

const item = (id: number, folder: string): VaultItem => ({
  id, title: `t${id}`, content: `c${id}`, folder, shortcut: null, type: 'text', created_at: 0, updated_at: 0,
});
// The native order: by folder, then most recently updated.
const stored = [item(3, 'Archive'), item(1, 'General'), item(2, 'General')];

let revision: unknown;
let bridge: FakeBridge;
const reads = () => bridge.callsOf('get_vault_items').map((a) => a.folder);

beforeEach(() => {
  forgetSnippets();
  revision = '1.0';
  bridge = installFakeBridge((name, args) => {
    if (name === 'get_vault_revision') {
      if (revision instanceof Error) throw revision;
      return revision;
    }
    if (name !== 'get_vault_items') return null;
    return args.folder === null ? stored : stored.filter((s) => s.folder === args.folder);
  });
});

describe('the kept snippet lists', () => {
  test('are read once while the revision holds, a folder coming from the whole list', async () => {
    expect(await readSnippets('General')).toStrictEqual([item(1, 'General'), item(2, 'General')]);
    expect(await readSnippets('General')).toStrictEqual([item(1, 'General'), item(2, 'General')]);
    expect(await readSnippets(null)).toStrictEqual(stored);
    expect(await readSnippets(null)).toBe(await readSnippets(null));
    expect(await readSnippets('Archive')).toStrictEqual([item(3, 'Archive')]);
    expect(await readSnippets('Nowhere')).toStrictEqual([]);
    expect(reads()).toStrictEqual(['General', null]);
  });

  test('are read again once the revision moves', async () => {
    await readSnippets(null);
    revision = '1.1';
    await readSnippets('General');
    await readSnippets(null);
    expect(reads()).toStrictEqual([null, 'General', null]);
  });

  test('keep no answer read while a newer revision was seen', async () => {
    const first = readSnippets(null);
    revision = '2.0';
    await Promise.all([first, readSnippets('General')]);
    await readSnippets(null);
    expect(reads()).toStrictEqual([null, 'General', null]);
  });

  test.each<[string, unknown]>([
    ['answers nothing', null],
    ['fails', new Error('DB lock poisoned')],
  ])('go to the native side at each read when the revision %s', async (_, answer) => {
    revision = answer;
    await readSnippets(null);
    await readSnippets(null);
    await readSnippets('General');
    expect(reads()).toStrictEqual([null, null, 'General']);
  });
});
