import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { readFileText } from '../../lib/files';
import { answerFileChooser, captureDownloads } from '../../test/fileTransfers';
import { button, byTestId, fail, renderSettings, settle, switchOn, toasts, type Answers } from './testSupport';
import { answerConfirms } from '../../test/confirm';

// The dialogs as their host sees them: a mode, and buttons that report an import or close.
const fakeDialog = vi.hoisted(
  () =>
    (testId: string, report: unknown) =>
    ({ mode, onClose, onImported }: { mode?: string; onClose: () => void; onImported?: (r: never) => void }) => (
      <div data-testid={testId} data-mode={mode}>
        <button type="button" onClick={() => onImported?.(report as never)}>
          imported
        </button>
        <button type="button" onClick={onClose}>
          close
        </button>
      </div>
    ),
);
vi.mock('./BundleDialog', () => ({ BundleDialog: fakeDialog('bundle-dialog', { clipsImported: 4, projectsImported: 2 }) }));
vi.mock('./ImportEspansoModal', () => ({ ImportEspansoModal: fakeDialog('espanso-modal', { imported: 3 }) }));

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('the buttons that run a command', () => {
  test.each<[string, string, unknown, string]>([
    ['settings-sync-push', 'sync_push', 0, '0 clip(s) envoyes'],
    ['settings-sync-push', 'sync_push', 12, '12 clip(s) envoyes'],
    ['settings-sync-pull', 'sync_pull', { stored: 5, unreadable: 0 }, '5 clip(s) importes'],
    ['settings-cleanup', 'auto_cleanup_history', 0, '0 clip(s) supprimes'],
  ])('%s: %s answering %j says %j', async (id, command, answer, message) => {
    const { bridge } = await renderSettings({}, { [command]: () => answer });
    fireEvent.click(button(id));
    await settle();
    expect(bridge.callsOf(command)).toHaveLength(1);
    expect(toasts()).toStrictEqual([[message, 'success']]);
  });

  // Rows sealed under another key are counted, not passed over in silence.
  test.each<[{ stored: number; unreadable: number }, string]>([
    [{ stored: 0, unreadable: 3 }, '0 clip(s) importes, 3 ligne(s) illisible(s) : chiffrees avec une autre cle de sync ?'],
    [{ stored: 2, unreadable: 1 }, '2 clip(s) importes, 1 ligne(s) illisible(s) : chiffrees avec une autre cle de sync ?'],
  ])('a pull answering %j warns %j', async (answer, message) => {
    await renderSettings({}, { sync_pull: () => answer });
    fireEvent.click(button('settings-sync-pull'));
    await settle();
    expect(toasts()).toStrictEqual([[message, 'error']]);
  });

  test.each<[string, string, string, string]>([
    ['settings-sync-push', 'sync_push', 'Supabase not configured', 'Erreur push: Supabase not configured'],
    ['settings-sync-pull', 'sync_pull', 'Sync key must be 32 bytes', 'Erreur pull: Sync key must be 32 bytes'],
    ['settings-cleanup', 'auto_cleanup_history', 'DB lock poisoned', 'Nettoyage: DB lock poisoned'],
  ])('%s failing shows its prefix and the text', async (id, command, text, message) => {
    await renderSettings({}, { [command]: fail(text) });
    fireEvent.click(button(id));
    await settle();
    expect(toasts()).toStrictEqual([[message, 'error']]);
  });

  test('push and pull stay enabled while they run', async () => {
    await renderSettings({}, { sync_push: () => new Promise(() => undefined) });
    fireEvent.click(button('settings-sync-push'));
    await settle();
    expect([button('settings-sync-push').disabled, button('settings-sync-pull').disabled]).toStrictEqual([false, false]);
  });
});

describe('the history JSON', () => {
  test('the export is offered as brimel-export-<ms>.json, then "Historique exporte"', async () => {
    const downloads = captureDownloads();
    vi.spyOn(Date, 'now').mockReturnValue(1718000000123);
    await renderSettings({}, { export_history_json: () => '{"clips":[]}' });
    fireEvent.click(button('settings-export-json'));
    await settle();
    expect(downloads.offered.map((d) => [d.name, d.blob?.type, d.linkInDocument])).toStrictEqual([
      ['brimel-export-1718000000123.json', 'application/json', true],
    ]);
    expect(await readFileText(downloads.offered[0].blob!)).toBe('{"clips":[]}');
    expect(downloads.liveAddresses()).toBe(0);
    expect(toasts()).toStrictEqual([['Historique exporte', 'success']]);
  });

  test('a failed export offers nothing and says "Export: " and the text', async () => {
    const downloads = captureDownloads();
    await renderSettings({}, { export_history_json: fail('DB lock poisoned') });
    fireEvent.click(button('settings-export-json'));
    await settle();
    expect(downloads.offered).toStrictEqual([]);
    expect(toasts()).toStrictEqual([['Export: DB lock poisoned', 'error']]);
  });

  test.each<[string, Answers, [string, string]]>([
    ['added', { import_history_json: () => 3 }, ['3 clip(s) importes', 'success']],
    [
      'refused',
      { import_history_json: fail("JSON invalide: expected value at line 1 column 1") },
      ['Import: JSON invalide: expected value at line 1 column 1', 'error'],
    ],
  ])('a chosen file is sent as it is; %s', async (_, answers, message) => {
    const text = 'not { json \u00e9';
    const inputs = answerFileChooser(new File([text], 'history.json', { type: 'application/json' }));
    const { bridge } = await renderSettings({}, answers);
    fireEvent.click(button('settings-import-json'));
    await vi.waitFor(() => expect(toasts()).toHaveLength(1));
    expect(inputs.map((i) => [i.type, i.accept])).toStrictEqual([['file', '.json,application/json']]);
    expect(bridge.callsOf('import_history_json')).toStrictEqual([{ jsonStr: text }]);
    expect(toasts()).toStrictEqual([message]);
  });

  test('cancelling the chooser sends nothing', async () => {
    answerFileChooser(null);
    const { bridge } = await renderSettings({}, { import_history_json: () => 1 });
    fireEvent.click(button('settings-import-json'));
    await settle();
    expect(bridge.callsOf('import_history_json')).toStrictEqual([]);
    expect(toasts()).toStrictEqual([]);
  });
});

describe('wiping every clip', () => {
  test.each<[string, boolean, Answers, string[], [string, string][]]>([
    ['cancelled', false, { wipe_all_clips: () => 7 }, [], []],
    ['confirmed', true, { wipe_all_clips: () => 7 }, ['wipe_all_clips'], [['7 clip(s) supprimes', 'success']]],
    ['failing', true, { wipe_all_clips: fail('DB lock poisoned') }, ['wipe_all_clips'], [['DB lock poisoned', 'error']]],
  ])('%s', async (_, yes, answers, sent, messages) => {
    const ask = answerConfirms(yes);
    const { bridge } = await renderSettings({}, answers);
    fireEvent.click(button('settings-wipe'));
    await settle();
    expect(ask).toStrictEqual(['Supprimer tous les clips ? Cette action est irreversible.']);
    expect(bridge.callsOf('wipe_all_clips').map(() => 'wipe_all_clips')).toStrictEqual(sent);
    expect(toasts()).toStrictEqual(messages);
  });
});

describe('the other data rows', () => {
  test('the history limit is stored on change', async () => {
    const { bridge } = await renderSettings({ history_limit: '100' });
    fireEvent.change(byTestId('settings-history-limit'), { target: { value: '1000' } });
    await settle();
    expect(bridge.callsOf('set_setting')).toStrictEqual([{ key: 'history_limit', value: '1000' }]);
    expect(toasts()).toStrictEqual([['Limite historique sauvegarde', 'success']]);
  });

  test('the sync switch stores its state directly and says nothing, also when that fails', async () => {
    const { bridge } = await renderSettings({}, { set_setting: fail('DB lock poisoned') });
    fireEvent.click(byTestId('settings-sync-enabled'));
    fireEvent.click(byTestId('settings-sync-enabled'));
    fireEvent.click(byTestId('settings-sync-enabled'));
    await settle();
    expect(bridge.callsOf('set_setting').map((a) => a.value)).toStrictEqual(['true', 'false', 'true']);
    expect(switchOn('settings-sync-enabled')).toBe(true);
    expect(toasts()).toStrictEqual([]);
  });

  test('the stored device id is shown', async () => {
    await renderSettings({ sync_device_id: '6f1c7a2e-1b2c-4d5e-8f90-123456789abc' });
    expect(byTestId('settings-device-id').textContent).toBe('6f1c7a2e-1b2c-4d5e-8f90-123456789abc');
  });

  test.each<['export' | 'import', string]>([
    ['export', 'settings-bundle-export'],
    ['import', 'settings-bundle-import'],
  ])('the bundle dialog opens in mode %s, reports an import and closes when it says so', async (mode, id) => {
    await renderSettings();
    fireEvent.click(button(id));
    expect(byTestId('bundle-dialog').dataset.mode).toBe(mode);
    fireEvent.click(screen.getByText('imported'));
    expect(toasts()).toStrictEqual([['Bundle importe: 4 clips, 2 projets', 'success']]);
    expect(screen.queryByTestId('bundle-dialog')).not.toBeNull();
    fireEvent.click(screen.getByText('close'));
    expect(screen.queryByTestId('bundle-dialog')).toBeNull();
  });

  test('the Espanso modal reports its count and closes when it says so', async () => {
    await renderSettings();
    fireEvent.click(button('settings-import-espanso-btn'));
    fireEvent.click(screen.getByText('imported'));
    expect(toasts()).toStrictEqual([['3 snippet(s) Espanso importe(s)', 'success']]);
    fireEvent.click(screen.getByText('close'));
    expect(screen.queryByTestId('espanso-modal')).toBeNull();
  });
});
