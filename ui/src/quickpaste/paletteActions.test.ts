import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { UpdateInfo } from '../api/types';
import { useToastStore } from '../stores/toastStore';
import { useVaultStore } from '../stores/vaultStore';
import { installFakeBridge, type FakeAnswer, type FakeBridge } from '../test/fakeBridge';
import { makeClip } from '../test/fixtures';
import { matchActions, PALETTE_ACTIONS } from './paletteActions';
import { runAction, type ActionContext } from './runAction';

// jsdom's Blob has no text(); its FileReader reads it.
const readBlob = (blob: Blob) =>
  new Promise<string>((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.readAsText(blob);
  });

const allIds = PALETTE_ACTIONS.map((a) => a.id);

test.each<[string, string[]]>([
  ['>', allIds],
  ['>   ', allIds],
  ['>lock', ['lock-vault', 'unlock-vault']],
  ['>paste', ['paste-last', 'toggle-auto-paste']],
  ['>json', ['export']],
  ['>update', ['check-updates']],
  ['>autopaste', ['toggle-auto-paste']],
  ['>  LOCK ', ['lock-vault', 'unlock-vault']],
  ['>auto paste', ['toggle-auto-paste']],
  ['>export json', ['export']],
  ['>nothing like it', []],
])('matchActions(%j)', (text, ids) => {
  expect(matchActions(text).map((a) => a.id)).toStrictEqual(ids);
});

describe('runAction', () => {
  const action = (id: string) => PALETTE_ACTIONS.find((a) => a.id === id)!;
  let bridge: FakeBridge;
  let ctx: ActionContext;
  let steps: string[];
  const toasts = () => useToastStore.getState().toasts.map((t) => [t.message, t.type]);

  function setUp(answer: FakeAnswer = () => null, autoPaste = true) {
    bridge = installFakeBridge(answer);
    steps = [];
    ctx = {
      copyClip: vi.fn(async (clip) => void steps.push(`copy ${clip.id}`)),
      closeWithoutHide: vi.fn(() => void steps.push('close')),
      onNavigate: vi.fn((page) => void steps.push(`navigate ${page}`)),
      autoPaste,
      onAutoPasteChange: vi.fn((v) => void steps.push(`autoPaste ${v}`)),
      candidates: [makeClip('old', { created_at: 1 }), makeClip('img', { created_at: 9, content_type: 'image' }), makeClip('tie', { created_at: 9 })],
    };
  }

  beforeEach(() => {
    useToastStore.setState({ toasts: [] });
    setUp();
  });
  afterEach(() => vi.restoreAllMocks());

  test.each<[string, string[], [string, string][]]>([
    ['open-settings', ['navigate settings', 'close'], []],
    ['open-stats', ['navigate stats', 'close'], []],
    ['new-project', ['navigate projects', 'close'], []],
    ['unlock-vault', ['navigate vault', 'close'], [['Entrez le mot de passe maitre dans le coffre', 'info']]],
    ['lock-vault', ['close'], [['Coffre verrouille', 'success']]],
    // The newest clip whatever its type; the first of two equal times.
    ['paste-last', ['copy img'], []],
  ])('%s', async (id, expected, shown) => {
    await runAction(action(id), ctx);
    expect(steps).toStrictEqual(expected);
    expect(toasts()).toStrictEqual(shown);
    expect(bridge.callsOf('create_project')).toStrictEqual([]);
  });

  test('lock-vault locks through the vault store', async () => {
    useVaultStore.setState({ isUnlocked: true });
    await runAction(action('lock-vault'), ctx);
    expect(bridge.callsOf('vault_lock')).toStrictEqual([{}]);
    expect(useVaultStore.getState().isUnlocked).toBe(false);
  });

  test('paste-last without any clip says so and closes without hiding', async () => {
    ctx.candidates = [];
    await runAction(action('paste-last'), ctx);
    expect(steps).toStrictEqual(['close']);
    expect(toasts()).toStrictEqual([['Aucun clip disponible', 'info']]);
  });

  test.each([
    [true, 'false', 'Auto-paste desactive'],
    [false, 'true', 'Auto-paste active'],
  ])('toggle-auto-paste from %s stores %j', async (from, stored, message) => {
    setUp(() => null, from);
    await runAction(action('toggle-auto-paste'), ctx);
    expect(bridge.callsOf('set_setting')).toStrictEqual([{ key: 'auto_paste', value: stored }]);
    expect(steps).toStrictEqual([`autoPaste ${!from}`, 'close']);
    expect(toasts()).toStrictEqual([[message, 'success']]);
  });

  test.each<[UpdateInfo, [string, string]]>([
    [{ available: true, version: '1.6.0', current: '1.5.1', error: null }, ['Mise a jour 1.6.0 disponible', 'success']],
    [{ available: false, version: null, current: '1.5.1', error: 'timeout' }, ['Verification MAJ: timeout', 'error']],
    [{ available: false, version: null, current: '1.5.1', error: null }, ['Version actuelle: 1.5.1', 'success']],
  ])('check-updates answering %j', async (info, shown) => {
    setUp(() => info);
    await runAction(action('check-updates'), ctx);
    expect(toasts()).toStrictEqual([shown]);
    expect(steps).toStrictEqual(['close']);
  });

  test.each(['export', 'toggle-auto-paste', 'check-updates'])('%s stops at a failing command: no toast, no close', async (id) => {
    setUp(() => {
      throw new Error('database is locked');
    });
    await expect(runAction(action(id), ctx)).rejects.toThrow('database is locked');
    expect(steps).toStrictEqual([]);
    expect(toasts()).toStrictEqual([]);
  });

  test('export downloads the command text unchanged as brimel-export-<ms>.json', async () => {
    setUp(() => '{"clips":[]}');
    vi.spyOn(Date, 'now').mockReturnValue(1700000000000);
    const blobs: Blob[] = [];
    URL.createObjectURL = vi.fn((b: Blob) => (blobs.push(b), 'blob:x'));
    URL.revokeObjectURL = vi.fn();
    const names: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      names.push(this.download);
      expect(this.isConnected).toBe(true);
    });
    await runAction(action('export'), ctx);
    expect(names).toStrictEqual(['brimel-export-1700000000000.json']);
    expect(blobs[0].type).toBe('application/json');
    expect(await readBlob(blobs[0])).toBe('{"clips":[]}');
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:x');
    expect(document.querySelector('a[download]')).toBeNull();
    expect(toasts()).toStrictEqual([['Historique exporte', 'success']]);
    expect(steps).toStrictEqual(['close']);
  });
});
