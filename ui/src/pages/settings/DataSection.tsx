// "Data": the history's size, clean-up, JSON export and import, and the launchers of the text
// expander import and of the bundle dialog.
import { Download, FileInput, Package, Trash2, Upload } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../api/api';
import { downloadHistoryExport } from '../../quickpaste/downloadHistoryExport';
import { ActionButton } from './ActionButton';
import { reportCommand, saveSetting } from './feedback';
import { chooseJsonFile, importHistoryFile } from './historyImport';
import { SelectField } from './SelectField';
import { SettingRow } from './SettingRow';
import { SettingsSection } from './SettingsSection';

export type BundleMode = 'export' | 'import';

export interface DataSectionProps {
  historyLimit: string;
  onOpenBundle: (mode: BundleMode) => void;
  onOpenEspanso: () => void;
}

const HISTORY_LIMITS = ['100', '500', '1000', '5000'].map((n) => ({ value: n, label: `${n} clips` }));

const cleanUp = () => reportCommand(api.autoCleanupHistory, (n) => `${n} clip(s) supprimes`, 'Nettoyage: ');
// The export shows its own toast once the download is offered.
const exportJson = () => reportCommand(downloadHistoryExport, () => null, 'Export: ');

async function importJson(): Promise<void> {
  const file = await chooseJsonFile();
  if (file === null) return;
  await reportCommand(() => importHistoryFile(file), (n) => `${n} clip(s) importes`, 'Import: ');
}

export function DataSection({ historyLimit, onOpenBundle, onOpenEspanso }: DataSectionProps) {
  const [limit, setLimit] = useState(historyLimit);
  const chooseLimit = (value: string) => {
    setLimit(value);
    void saveSetting('history_limit', value, 'Limite historique');
  };

  return (
    <SettingsSection title="Data" testId="settings-section-data">
      <SettingRow
        label="Limite historique"
        description="Nombre maximum de clips conserves (les plus anciens non epingles sont supprimes)."
      >
        <SelectField testId="settings-history-limit" value={limit} options={HISTORY_LIMITS} onChange={chooseLimit} />
      </SettingRow>
      <SettingRow label="Nettoyage auto" description="Supprimer les clips au-dela de la limite. Les clips epingles sont conserves.">
        <ActionButton testId="settings-cleanup" icon={Trash2} onClick={() => void cleanUp()}>
          Nettoyer maintenant
        </ActionButton>
      </SettingRow>
      <SettingRow label="Exporter l'historique" description="Telecharger tous les clips en JSON (sans les secrets).">
        <ActionButton testId="settings-export-json" icon={Download} onClick={() => void exportJson()}>
          Export JSON
        </ActionButton>
      </SettingRow>
      <SettingRow label="Importer depuis JSON" description="Charger un fichier JSON Brimel. Les doublons sont ignores.">
        <ActionButton testId="settings-import-json" icon={Upload} onClick={() => void importJson()}>
          Importer JSON
        </ActionButton>
      </SettingRow>
      <SettingRow
        label="Importer Espanso YAML"
        description="Convertir les matches statiques Espanso (trigger + replace) en snippets coffre. Vars, forms et scripts ignores."
      >
        <ActionButton testId="settings-import-espanso-btn" icon={FileInput} onClick={onOpenEspanso}>
          Import Espanso
        </ActionButton>
      </SettingRow>
      <SettingRow
        label="Bundle .brimel"
        description="Format ZIP canon brimel-bundle@1 avec checksum SHA256. Credentials et secrets exclus."
      >
        <ActionButton testId="settings-bundle-export" icon={Package} onClick={() => onOpenBundle('export')}>
          Export .brimel
        </ActionButton>
        <ActionButton testId="settings-bundle-import" icon={Upload} onClick={() => onOpenBundle('import')}>
          Import .brimel
        </ActionButton>
      </SettingRow>
    </SettingsSection>
  );
}
