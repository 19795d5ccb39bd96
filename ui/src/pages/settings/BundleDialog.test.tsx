import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { BundleImportResult } from '../../api/types';
import { readFileBytes } from '../../lib/files';
import { deferred } from '../../test/deferred';
import { installFakeBridge, type FakeAnswer, type FakeBridge } from '../../test/fakeBridge';
import { answerFileChooser, captureDownloads } from '../../test/fileTransfers';
import { BundleDialog, type BundleMode } from './BundleDialog';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

let bridge: FakeBridge;
const onClose = vi.fn();
const onImported = vi.fn();

function renderDialog(mode: BundleMode, answer: FakeAnswer = () => null) {
  onClose.mockReset();
  onImported.mockReset();
  bridge = installFakeBridge(answer);
  return render(<BundleDialog mode={mode} onClose={onClose} onImported={onImported} />);
}

const actionButton = () => screen.getByTestId('bundle-action') as HTMLButtonElement;
const errorBox = () => screen.queryByTestId('bundle-error')?.textContent ?? null;
const report = () => screen.queryByTestId('bundle-report');
const typePassword = (text: string) => fireEvent.change(screen.getByTestId('bundle-password'), { target: { value: text } });
const settle = () => act(async () => undefined);

const bundleFile = (bytes: number[]) => new File([new Uint8Array(bytes)], 'saved.brimel', { type: 'application/zip' });

const importAnswer: BundleImportResult = {
  clipsImported: 12,
  clipsSkipped: 3,
  clipsUpdated: 2,
  projectsImported: 4,
  vaultItemsImported: 5,
  vaultItemsSkipped: 0,
  vaultItemsUpdated: 0,
  rulesImported: 1,
  rulesDisabled: 0,
  webhooksImported: 0,
  webhooksDisabled: 0,
  manifest: { schema: 'brimel-bundle@1', encrypted: false },
};

describe('export', () => {
  const exportAnswer = { filename: 'brimel-20240102-030405.brimel', dataBase64: 'UEsDBP+AAA==', manifest: {} };

  test.each<[string, string[], string, Record<string, unknown>]>([
    ['everything, no password', [], '', { includeProjects: true, includeVault: true, includeRules: true, includeWebhooks: true, password: null }],
    [
      'projects and webhooks left out, a password with spaces around it',
      ['Inclure projets', 'Inclure webhooks'],
      '  s3cret pass ',
      { includeProjects: false, includeVault: true, includeRules: true, includeWebhooks: false, password: '  s3cret pass ' },
    ],
    ['nothing but clips', ['Inclure projets', 'Inclure snippets coffre', 'Inclure triggers', 'Inclure webhooks'], 'x', {
      includeProjects: false,
      includeVault: false,
      includeRules: false,
      includeWebhooks: false,
      password: 'x',
    }],
  ])('%s: sends the flags and the password as typed, downloads the decoded bundle and closes', async (_, cleared, password, sent) => {
    const downloads = captureDownloads();
    renderDialog('export', () => exportAnswer);
    cleared.forEach((label) => fireEvent.click(screen.getByLabelText(label)));
    typePassword(password);
    fireEvent.click(actionButton());
    await settle();
    expect(bridge.calls).toStrictEqual([['export_brimel_bundle', sent]]);
    expect(downloads.offered).toHaveLength(1);
    const [offered] = downloads.offered;
    expect(offered.name).toBe('brimel-20240102-030405.brimel');
    expect(offered.linkInDocument).toBe(true);
    expect(offered.blob!.type).toBe('application/zip');
    expect([...(await readFileBytes(offered.blob!))]).toStrictEqual([0x50, 0x4b, 0x03, 0x04, 0xff, 0x80, 0x00]);
    expect(downloads.liveAddresses()).toBe(0);
    expect(document.querySelector('a[download]')).toBeNull();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  test.each<[string, FakeAnswer, string]>([
    ['a native failure', () => Promise.reject('poisoned lock: another task failed inside'), 'poisoned lock: another task failed inside'],
    ['an error object', () => Promise.reject(new Error('Serialisation payload: bad')), 'Serialisation payload: bad'],
  ])('%s shows its text unchanged, downloads nothing and stays open', async (_, answer, text) => {
    const downloads = captureDownloads();
    renderDialog('export', answer);
    fireEvent.click(actionButton());
    await settle();
    expect(errorBox()).toBe(text);
    expect(downloads.offered).toStrictEqual([]);
    expect(onClose).not.toHaveBeenCalled();
    expect(actionButton().disabled).toBe(false);
  });

  test('an answer that is no Base64 is an error: nothing is downloaded and the dialog stays open', async () => {
    const downloads = captureDownloads();
    renderDialog('export', () => ({ ...exportAnswer, dataBase64: 'not base64!' }));
    fireEvent.click(actionButton());
    await settle();
    expect(errorBox()).not.toBeNull();
    expect(downloads.offered).toStrictEqual([]);
    expect(onClose).not.toHaveBeenCalled();
  });

  test('reads "Export..." and is disabled while the command runs; an answer after closing still downloads but closes nothing', async () => {
    const downloads = captureDownloads();
    const answer = deferred();
    const { unmount } = renderDialog('export', () => answer.promise);
    fireEvent.click(actionButton());
    expect(actionButton().textContent).toBe('Export...');
    expect(actionButton().disabled).toBe(true);
    fireEvent.click(actionButton());
    expect(bridge.calls).toHaveLength(1);
    unmount();
    await act(async () => answer.resolve(exportAnswer));
    expect(downloads.offered.map((d) => d.name)).toStrictEqual(['brimel-20240102-030405.brimel']);
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('import', () => {
  test.each<[string, number[], string]>([
    ['five bytes, one "="', [0x00, 0xff, 0x80, 0x7f, 0xc3], 'AP+Af8M='],
    ['four bytes, two "="', [0x50, 0x4b, 0xe9, 0x9a], 'UEvpmg=='],
  ])('%s: sends the file as standard Base64 with the strategy and the password as typed', async (_, bytes, base64) => {
    const opened = answerFileChooser(bundleFile(bytes));
    renderDialog('import', () => importAnswer);
    fireEvent.change(screen.getByTestId('bundle-strategy'), { target: { value: 'newer' } });
    typePassword(' pass word ');
    fireEvent.click(actionButton());
    await waitFor(() => expect(report()).not.toBeNull());
    expect(opened.map((input) => input.accept)).toStrictEqual(['.brimel,.zip,application/zip']);
    expect(bridge.calls).toStrictEqual([['import_brimel_bundle', { dataBase64: base64, mergeStrategy: 'newer', password: ' pass word ' }]]);
  });

  test('shows the four-line report, hands the answer to onImported and stays open', async () => {
    answerFileChooser(bundleFile([1, 2, 3]));
    renderDialog('import', () => importAnswer);
    fireEvent.click(actionButton());
    await waitFor(() => expect(report()).not.toBeNull());
    expect([...report()!.children].map((line) => line.textContent)).toStrictEqual([
      'Schema: brimel-bundle@1',
      'Clips: 12 importes, 2 mis a jour, 3 ignores',
      'Projets: 4 | Snippets: 5',
      "1 regle et 0 webhooks importes : les nouveaux restent desactives jusqu'a leur activation dans Automations.",
    ]);
    expect(bridge.callsOf('import_brimel_bundle')[0]).toMatchObject({ mergeStrategy: 'skip', password: null });
    expect(onImported).toHaveBeenCalledWith(importAnswer);
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByTestId('bundle-dialog')).toBeTruthy();
  });

  test.each<[number, number, string]>([
    [0, 0, '0 regles et 0 webhooks importes'],
    [0, 1, "0 regles et 1 webhook importes : les nouveaux restent desactives jusqu'a leur activation dans Automations."],
    [3, 2, "3 regles et 2 webhooks importes : les nouveaux restent desactives jusqu'a leur activation dans Automations."],
  ])('%i rules and %i webhooks: the report counts them and says that new ones stay off', async (rules, webhooks, text) => {
    answerFileChooser(bundleFile([1]));
    renderDialog('import', () => ({ ...importAnswer, rulesImported: rules, webhooksImported: webhooks }));
    fireEvent.click(actionButton());
    await waitFor(() => expect(report()).not.toBeNull());
    expect(report()!.lastElementChild!.textContent).toBe(text);
  });

  test.each<[number, number, string[]]>([
    [0, 0, []],
    [1, 0, ['1 snippet ignore (deja present, ou son raccourci est pris)']],
    [5, 0, ['5 snippets ignores (deja presents, ou leur raccourci est pris)']],
    [0, 1, ['1 snippet deja present mis a jour']],
    [3, 2, ['3 snippets ignores (deja presents, ou leur raccourci est pris), 2 snippets deja presents mis a jour']],
  ])('%i snippets skipped and %i updated: the report says so under the counts', async (skipped, updated, lines) => {
    answerFileChooser(bundleFile([1]));
    renderDialog('import', () => ({ ...importAnswer, vaultItemsImported: 0, vaultItemsSkipped: skipped, vaultItemsUpdated: updated }));
    fireEvent.click(actionButton());
    await waitFor(() => expect(report()).not.toBeNull());
    const shown = [...report()!.children].map((line) => line.textContent);
    expect(shown.slice(2, 3)).toStrictEqual(['Projets: 4 | Snippets: 0']);
    expect(shown.slice(3, -1)).toStrictEqual(lines);
  });

  test.each<[number, number, string | null]>([
    [0, 0, null],
    [1, 0, '1 regle desactivee (son motif ou son action a change)'],
    [0, 1, "1 webhook desactive (son adresse ou ce qu'il recoit a change)"],
    [
      3,
      2,
      "3 regles desactivees (leur motif ou leur action a change), 2 webhooks desactives (leur adresse ou ce qu'ils recoivent a change)",
    ],
  ])('%i rules and %i webhooks switched off: the report says so after the counts', async (rules, webhooks, text) => {
    answerFileChooser(bundleFile([1]));
    renderDialog('import', () => ({ ...importAnswer, rulesImported: 3, webhooksImported: 2, rulesDisabled: rules, webhooksDisabled: webhooks }));
    fireEvent.click(actionButton());
    await waitFor(() => expect(report()).not.toBeNull());
    const lines = [...report()!.children].map((line) => line.textContent);
    expect(lines.slice(0, 4)).toStrictEqual([
      'Schema: brimel-bundle@1',
      'Clips: 12 importes, 2 mis a jour, 3 ignores',
      'Projets: 4 | Snippets: 5',
      "3 regles et 2 webhooks importes : les nouveaux restent desactives jusqu'a leur activation dans Automations.",
    ]);
    expect(lines.slice(4)).toStrictEqual(text === null ? [] : [text]);
  });

  const decryption = 'Decryption failed — wrong master password or corrupted data';
  test.each([
    ['ZIP invalide: Unrecognized archive format', 'ZIP invalide: Unrecognized archive format'],
    ['Schema incompatible: brimel-bundle@2', 'Schema incompatible: brimel-bundle@2'],
    ['Checksum SHA256 invalide (bundle corrompu ou altere)', 'Checksum SHA256 invalide (bundle corrompu ou altere)'],
    ['Mot de passe requis pour ce bundle chiffre', 'Mot de passe requis pour ce bundle chiffre'],
    // The only password here is the bundle's: the text's "master password" would mislead.
    [decryption, `Mot de passe du bundle incorrect, ou bundle altere. (${decryption})`],
    ['UNIQUE constraint failed: vault_items.shortcut', 'Ce raccourci est deja pris par un autre snippet : choisissez-en un autre.'],
  ])('the native error %j shows as %j, with no report and no onImported', async (text, shown) => {
    answerFileChooser(bundleFile([1]));
    renderDialog('import', () => Promise.reject(text));
    fireEvent.click(actionButton());
    await waitFor(() => expect(errorBox()).toBe(shown));
    expect(report()).toBeNull();
    expect(onImported).not.toHaveBeenCalled();
    expect(actionButton().disabled).toBe(false);
  });

  test('choosing no file sends nothing and leaves the dialog as it was', async () => {
    const opened = answerFileChooser(null);
    renderDialog('import');
    fireEvent.click(actionButton());
    await settle();
    expect(opened).toHaveLength(1);
    expect(bridge.calls).toStrictEqual([]);
    expect(actionButton().textContent).toBe('Choisir fichier');
  });

  test('another file clears the report and the error first; "Import..." while it runs; an answer after closing still reaches onImported', async () => {
    answerFileChooser(bundleFile([1, 2]));
    let answer = deferred();
    const { unmount } = renderDialog('import', () => answer.promise);
    fireEvent.click(actionButton());
    await waitFor(() => expect(bridge.calls).toHaveLength(1));
    expect(actionButton().textContent).toBe('Import...');
    expect(actionButton().disabled).toBe(true);
    await act(async () => answer.reject('Mot de passe requis pour ce bundle chiffre'));
    expect(errorBox()).toBe('Mot de passe requis pour ce bundle chiffre');

    answer = deferred();
    fireEvent.click(actionButton());
    await waitFor(() => expect(bridge.calls).toHaveLength(2));
    expect(actionButton().textContent).toBe('Import...');
    expect(errorBox()).toBeNull();
    await act(async () => answer.resolve(importAnswer));
    expect(report()).not.toBeNull();

    answer = deferred();
    fireEvent.click(actionButton());
    await waitFor(() => expect(bridge.calls).toHaveLength(3));
    expect(actionButton().textContent).toBe('Import...');
    expect(report()).toBeNull();
    unmount();
    onImported.mockReset();
    await act(async () => answer.resolve(importAnswer));
    expect(onImported).toHaveBeenCalledWith(importAnswer);
  });
});

describe('the password', () => {
  test.each<[BundleMode, string]>([
    ['export', '   '],
    ['export', '\t '],
    ['import', '  '],
  ])('in %s mode, %j is refused in the red box before anything is sent or chosen', async (mode, blank) => {
    const opened = answerFileChooser(bundleFile([1]));
    renderDialog(mode);
    typePassword(blank);
    fireEvent.click(actionButton());
    await settle();
    expect(errorBox()).toBe("Le mot de passe ne peut pas etre fait uniquement d'espaces.");
    expect(opened).toStrictEqual([]);
    expect(bridge.calls).toStrictEqual([]);
    expect(onClose).not.toHaveBeenCalled();
  });

  test.each<BundleMode>(['export', 'import'])('in %s mode, what is typed never stands in the markup', (mode) => {
    const { container } = renderDialog(mode);
    typePassword('Kx8mQz2pLw');
    expect(screen.getByTestId('bundle-password').getAttribute('value')).toBeNull();
    expect(container.innerHTML).not.toContain('Kx8mQz2pLw');
  });
});

describe('the form', () => {
  test.each<[BundleMode, string, string]>([
    ['export', 'Exporter bundle .brimel', 'Telecharger .brimel'],
    ['import', 'Importer bundle .brimel', 'Choisir fichier'],
  ])('in %s mode reads %j and offers %j', (mode, title, action) => {
    renderDialog(mode);
    expect(screen.getByRole('heading').textContent).toBe(title);
    expect(actionButton().textContent).toBe(action);
    expect(screen.getByText(/^Format canon/).textContent).toBe('Format canon brimel-bundle@1. Credentials et clips secrets exclus (ADR-022).');
    expect(screen.getByLabelText('Mot de passe (optionnel, AES-256-GCM)').getAttribute('placeholder')).toBe('Laisser vide pour export non chiffre');
    expect(screen.getByLabelText('Mot de passe (optionnel, AES-256-GCM)').getAttribute('type')).toBe('password');
  });

  test('export offers the four boxes, all set; import offers the three strategies, "skip" first', () => {
    renderDialog('export');
    const boxes = screen.getAllByRole('checkbox') as HTMLInputElement[];
    expect(boxes.map((b) => [b.parentElement!.textContent, b.checked])).toStrictEqual([
      ['Inclure projets', true],
      ['Inclure snippets coffre', true],
      ['Inclure triggers', true],
      ['Inclure webhooks', true],
    ]);
    expect(screen.queryByTestId('bundle-strategy')).toBeNull();
    cleanup();

    renderDialog('import');
    const list = screen.getByLabelText('Strategie de fusion') as HTMLSelectElement;
    expect([...list.options].map((o) => [o.value, o.textContent])).toStrictEqual([
      ['skip', 'Ignorer les doublons (id existant)'],
      ['replace', 'Remplacer les entrees existantes'],
      ['newer', 'Garder la version la plus recente (created_at)'],
    ]);
    expect(list.value).toBe('skip');
    expect(screen.queryAllByRole('checkbox')).toStrictEqual([]);
  });

  test('"Fermer" closes', () => {
    renderDialog('import');
    fireEvent.click(screen.getByText('Fermer'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
