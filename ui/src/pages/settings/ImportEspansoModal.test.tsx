import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { EspansoImportResult } from '../../api/types';
import { deferred } from '../../test/deferred';
import { installFakeBridge, type FakeAnswer, type FakeBridge } from '../../test/fakeBridge';
import { answerFileChooser } from '../../test/fileTransfers';
import { ImportEspansoModal } from './ImportEspansoModal';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

let bridge: FakeBridge;
const onImported = vi.fn();

function renderModal(answer: FakeAnswer = () => null) {
  onImported.mockReset();
  bridge = installFakeBridge(answer);
  return render(<ImportEspansoModal onClose={() => undefined} onImported={onImported} />);
}

const YAML = 'matches:\n  - trigger: ":cafe"\n    replace: "Café crème"\n';
const yamlFile = () => new File([YAML], 'base.yml', { type: 'text/yaml' });
const pickButton = () => screen.getByTestId('espanso-pick-file-btn') as HTMLButtonElement;
const folderField = () => screen.getByTestId('espanso-folder-input') as HTMLInputElement;
const reportBox = () => screen.queryByTestId('espanso-import-report');
const errorBox = () => screen.queryByTestId('espanso-error')?.textContent ?? null;

const report = (over: Partial<EspansoImportResult> = {}): EspansoImportResult => ({
  imported: 3,
  skippedDynamic: 2,
  skippedDuplicate: 0,
  skippedInvalid: 0,
  warnings: [],
  ...over,
});

describe('the import', () => {
  test.each<[string, string | null, string]>([
    ['the folder as it starts', null, 'Espanso'],
    ['a folder of spaces only', '   ', 'Espanso'],
    ['an empty folder', '', 'Espanso'],
    ['a folder with spaces around it', '  Travail perso ', 'Travail perso'],
  ])('%s: sends the file text decoded as UTF-8 into %j', async (_, typed, folder) => {
    const opened = answerFileChooser(yamlFile());
    renderModal(() => report());
    expect(folderField().value).toBe('Espanso');
    expect(folderField().placeholder).toBe('Espanso');
    if (typed !== null) fireEvent.change(folderField(), { target: { value: typed } });
    fireEvent.click(pickButton());
    await waitFor(() => expect(reportBox()).not.toBeNull());
    expect(opened.map((input) => input.accept)).toStrictEqual(['.yml,.yaml,text/yaml,application/x-yaml']);
    expect(bridge.calls).toStrictEqual([['import_espanso_yaml', { yamlContent: YAML, folder }]]);
  });

  test('reports the counts and the first 8 of the warnings, hands the report to onImported and stays open', async () => {
    const warnings = Array.from({ length: 10 }, (_, i) => `Raccourci deja present, ignore: /s${i}`);
    const answer = report({ imported: 0, skippedDynamic: 4, skippedDuplicate: 10, warnings });
    answerFileChooser(yamlFile());
    renderModal(() => answer);
    fireEvent.click(pickButton());
    await waitFor(() => expect(reportBox()).not.toBeNull());
    expect(screen.getByTestId('espanso-imported-count').textContent).toBe('0');
    expect(screen.getByText(/snippet\(s\) importe\(s\)$/).textContent).toBe('0 snippet(s) importe(s)');
    expect(screen.getByText(/^Dynamiques ignores/).textContent).toBe('Dynamiques ignores: 4 · Doublons: 10');
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toStrictEqual(warnings.slice(0, 8));
    expect(onImported).toHaveBeenCalledWith(answer);
    expect(screen.getByTestId('import-espanso-modal')).toBeTruthy();
  });

  test('a report without warnings shows no list', async () => {
    answerFileChooser(yamlFile());
    renderModal(() => report());
    fireEvent.click(pickButton());
    await waitFor(() => expect(reportBox()).not.toBeNull());
    expect(screen.getByText('Rapport import')).toBeTruthy();
    expect(screen.queryAllByRole('listitem')).toStrictEqual([]);
  });

  test.each(['YAML Espanso vide', 'YAML invalide: end of map not found at line 3, column 1', 'Insert vault_item: database is locked'])(
    'the native error %j shows unchanged, with no report',
    async (text) => {
      answerFileChooser(yamlFile());
      renderModal(() => Promise.reject(text));
      fireEvent.click(pickButton());
      await waitFor(() => expect(errorBox()).toBe(text));
      expect(reportBox()).toBeNull();
      expect(onImported).not.toHaveBeenCalled();
    },
  );

  test('choosing no file sends nothing', async () => {
    const opened = answerFileChooser(null);
    renderModal();
    fireEvent.click(pickButton());
    await act(async () => undefined);
    expect(opened).toHaveLength(1);
    expect(bridge.calls).toStrictEqual([]);
  });

  test('another file clears the report first; "Import en cours..." while it runs; a report after closing still reaches onImported', async () => {
    answerFileChooser(yamlFile());
    let answer = deferred();
    const { unmount } = renderModal(() => answer.promise);
    fireEvent.click(pickButton());
    await waitFor(() => expect(bridge.calls).toHaveLength(1));
    expect(pickButton().textContent).toBe('Import en cours...');
    expect(pickButton().disabled).toBe(true);
    await act(async () => answer.resolve(report()));
    expect(reportBox()).not.toBeNull();
    expect(pickButton().textContent).toBe('Choisir fichier .yml');

    answer = deferred();
    fireEvent.click(pickButton());
    await waitFor(() => expect(bridge.calls).toHaveLength(2));
    expect(pickButton().disabled).toBe(true);
    expect(reportBox()).toBeNull();
    unmount();
    onImported.mockReset();
    await act(async () => answer.resolve(report({ imported: 7 })));
    expect(onImported).toHaveBeenCalledWith(report({ imported: 7 }));
  });
});

test('the texts of the modal', () => {
  renderModal();
  expect(screen.getByRole('heading').textContent).toBe('Importer Espanso YAML');
  expect(screen.getByText(/^Fichier unique/).textContent).toBe(
    'Fichier unique Espanso v1.4 (ADR-047). Matches statiques trigger+ replace uniquement. Vars, forms, scripts et images sont ignores avec rapport.',
  );
  expect(screen.getByLabelText('Dossier coffre cible')).toBe(folderField());
  expect(pickButton().textContent).toBe('Choisir fichier .yml');
});
