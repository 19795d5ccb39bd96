// The dialog that imports one espanso YAML match file into the vault's snippets; the native
// import keeps the static matches and reports the rest.
import { Upload } from 'lucide-react';
import { useState } from 'react';
import { api, errorMessage } from '../../api/api';
import type { EspansoImportResult } from '../../api/types';
import { pickFile, readFileText } from '../../lib/files';
import { ActionButton, Code, DialogError, dialogPanelClass, DialogNote, fieldClass, labelClass, NoBreak } from './DialogParts';
import { ModalFrame } from '../../lib/ModalFrame';
import { EspansoReport } from './EspansoReport';

export interface ImportEspansoModalProps {
  onClose: () => void;
  onImported?: (report: EspansoImportResult) => void;
}

export const DEFAULT_ESPANSO_FOLDER = 'Espanso';

const YAML_FILES = '.yml,.yaml,text/yaml,application/x-yaml';

export function ImportEspansoModal({ onClose, onImported }: ImportEspansoModalProps) {
  const [folder, setFolder] = useState(DEFAULT_ESPANSO_FOLDER);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [report, setReport] = useState<EspansoImportResult | null>(null);

  const importFile = async () => {
    const file = await pickFile(YAML_FILES);
    if (file === null) return;
    setBusy(true);
    setError(null);
    setReport(null);
    try {
      const answer = await api.importEspansoYaml(await readFileText(file), folder.trim() || DEFAULT_ESPANSO_FOLDER);
      setReport(answer);
      onImported?.(answer);
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <ModalFrame testId="import-espanso-modal" title="Importer Espanso YAML" onClose={onClose} className={dialogPanelClass}>
      <DialogNote>
        Fichier unique Espanso v1.4 <NoBreak>(ADR-047).</NoBreak> Matches statiques <Code>trigger</Code>+ <Code>replace</Code> uniquement. Vars, forms,
        scripts et images sont ignores avec rapport.
      </DialogNote>
      <DialogError testId="espanso-error" text={error} />
      <label className="flex flex-col gap-1">
        <span className={labelClass}>Dossier coffre cible</span>
        <input
          data-testid="espanso-folder-input"
          value={folder}
          placeholder={DEFAULT_ESPANSO_FOLDER}
          onChange={(e) => setFolder(e.target.value)}
          className={fieldClass}
        />
      </label>
      <ActionButton
        testId="espanso-pick-file-btn"
        icon={Upload}
        label="Choisir fichier .yml"
        busyLabel="Import en cours..."
        busy={busy}
        onClick={() => void importFile()}
        className="w-full py-2"
      />
      {report !== null && <EspansoReport report={report} />}
    </ModalFrame>
  );
}
