// "Data": the history's size, clean-up, JSON export and import, and the launchers of the text
// expander import and of the bundle dialog.
import { Download, FileInput, Package, Trash2, Upload } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../api/api';
import { pickFile, readFileText } from '../../lib/files';
import { downloadHistoryExport } from '../../quickpaste/downloadHistoryExport';
import type { BundleMode } from './BundleDialog';
import { RowButton } from './RowButton';
import { rowSelectClass } from './controls';
import { reportCommand, saveSetting } from './feedback';
import { SelectBox } from '../../lib/ModalForm';
import { SettingRow } from './SettingRow';
import { SettingsSection } from './SettingsSection';

export interface DataSectionProps {
  historyLimit: string;
  onOpenBundle: (mode: BundleMode) => void;
  onOpenEspanso: () => void;
}

const HISTORY_LIMITS = ['100', '500', '1000', '5000'];

const cleanUp = () => reportCommand(api.autoCleanupHistory, (n) => `${n} clip(s) supprimes`, 'Nettoyage: ');
// The export shows its own toast once the download is offered.
const exportJson = () => reportCommand(downloadHistoryExport, () => null, 'Export: ');

// The file is sent as it is: the core checks it.
async function importJson(): Promise<void> {
  const file = await pickFile('.json,application/json');
  if (file === null) return;
  const send = async () => api.importHistoryJson(await readFileText(file));
  await reportCommand(send, (n) => `${n} clip(s) importes`, 'Import: ');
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
        <SelectBox data-testid="settings-history-limit" value={limit} onChange={(e) => chooseLimit(e.target.value)} className={rowSelectClass}>
          {HISTORY_LIMITS.map((n) => (
            <option key={n} value={n}>
              {n} clips
            </option>
          ))}
        </SelectBox>
      </SettingRow>
      <SettingRow label="Nettoyage auto" description="Supprimer les clips au-dela de la limite. Les clips epingles sont conserves.">
        <RowButton testId="settings-cleanup" icon={Trash2} onClick={() => void cleanUp()}>
          Nettoyer maintenant
        </RowButton>
      </SettingRow>
      <SettingRow label="Exporter l'historique" description="Telecharger tous les clips en JSON (sans les secrets).">
        <RowButton testId="settings-export-json" icon={Download} onClick={() => void exportJson()}>
          Export JSON
        </RowButton>
      </SettingRow>
      <SettingRow label="Importer depuis JSON" description="Charger un fichier JSON Brimel. Les doublons sont ignores.">
        <RowButton testId="settings-import-json" icon={Upload} onClick={() => void importJson()}>
          Importer JSON
        </RowButton>
      </SettingRow>
      <SettingRow
        label="Importer Espanso YAML"
        description="Convertir les matches statiques Espanso (trigger + replace) en snippets coffre. Vars, forms et scripts ignores."
      >
        <RowButton testId="settings-import-espanso-btn" icon={FileInput} onClick={onOpenEspanso}>
          Import Espanso
        </RowButton>
      </SettingRow>
      <SettingRow
        label="Bundle .brimel"
        description="Format ZIP canon brimel-bundle@1 avec checksum SHA256. Credentials et secrets exclus."
      >
        <RowButton testId="settings-bundle-export" icon={Package} onClick={() => onOpenBundle('export')}>
          Export .brimel
        </RowButton>
        <RowButton testId="settings-bundle-import" icon={Upload} onClick={() => onOpenBundle('import')}>
          Import .brimel
        </RowButton>
      </SettingRow>
    </SettingsSection>
  );
}
