// The dialog that exports the data to a .brimel bundle file or imports one. The bundle is built
// and read natively; the dialog turns the answer into a download and a chosen file into Base64.
import { Download, Lock, Upload } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { api, errorMessage } from '../../api/api';
import type { BundleImportResult, MergeStrategy } from '../../api/types';
import { base64ToBytes, bytesToBase64 } from '../../lib/base64';
import { downloadFile, pickFile, readFileBytes } from '../../lib/files';
import { checkBundlePassword } from './bundlePassword';
import { BundleReport } from './BundleReport';
import { ActionButton, Code, DialogError, dialogPanelClass, DialogNote, fieldClass, labelClass, NoBreak } from './DialogParts';
import { ModalFrame } from '../../lib/ModalFrame';
import { SelectBox } from '../../lib/ModalForm';
import { frenchBundleError } from '../../lib/nativeTexts';

export type BundleMode = 'export' | 'import';

export interface BundleDialogProps {
  mode: BundleMode;
  onClose: () => void;
  onImported?: (result: BundleImportResult) => void;
}

export const MERGE_STRATEGIES: readonly { value: MergeStrategy; label: string }[] = [
  { value: 'skip', label: 'Ignorer les doublons (id existant)' },
  { value: 'replace', label: 'Remplacer les entrees existantes' },
  { value: 'newer', label: 'Garder la version la plus recente (created_at)' },
];

const INCLUDES = [
  { key: 'includeProjects', label: 'Inclure projets' },
  { key: 'includeVault', label: 'Inclure snippets coffre' },
  { key: 'includeRules', label: 'Inclure triggers' },
  { key: 'includeWebhooks', label: 'Inclure webhooks' },
] as const;

type Includes = Record<(typeof INCLUDES)[number]['key'], boolean>;

const ALL_INCLUDED: Includes = { includeProjects: true, includeVault: true, includeRules: true, includeWebhooks: true };

const BUNDLE_FILES = '.brimel,.zip,application/zip';

export function BundleDialog({ mode, onClose, onImported }: BundleDialogProps) {
  const [includes, setIncludes] = useState<Includes>(ALL_INCLUDED);
  const [password, setPassword] = useState('');
  const [strategy, setStrategy] = useState<MergeStrategy>('skip');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<BundleImportResult | null>(null);
  // An export that ends after the dialog was closed must not close a dialog opened since.
  const open = useRef(true);
  useEffect(
    () => () => {
      open.current = false;
    },
    [],
  );

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (failure) {
      setError(frenchBundleError(errorMessage(failure)));
    } finally {
      setBusy(false);
    }
  };

  const checkedPassword = () => {
    const check = checkBundlePassword(password);
    if (!check.ok) setError(check.error);
    return check;
  };

  const exportBundle = () => {
    const check = checkedPassword();
    if (!check.ok) return;
    void run(async () => {
      const answer = await api.exportBrimelBundle({ ...includes, password: check.password });
      downloadFile(new Blob([base64ToBytes(answer.dataBase64)], { type: 'application/zip' }), answer.filename);
      if (open.current) onClose();
    });
  };

  const importBundle = async () => {
    const check = checkedPassword();
    if (!check.ok) return;
    const file = await pickFile(BUNDLE_FILES);
    if (file === null) return;
    setResult(null);
    await run(async () => {
      const dataBase64 = bytesToBase64(await readFileBytes(file));
      const answer = await api.importBrimelBundle({ dataBase64, mergeStrategy: strategy, password: check.password });
      setResult(answer);
      onImported?.(answer);
    });
  };

  const exporting = mode === 'export';
  return (
    <ModalFrame testId="bundle-dialog" title={exporting ? 'Exporter bundle .brimel' : 'Importer bundle .brimel'} onClose={onClose} className={dialogPanelClass}>
      <DialogNote>
        Format canon <Code>brimel-bundle@1</Code>. Credentials et clips secrets exclus <NoBreak>(ADR-022).</NoBreak>
      </DialogNote>
      <DialogError testId="bundle-error" text={error} />
      {exporting ? (
        <div className="flex flex-col gap-2">
          {INCLUDES.map(({ key, label }) => (
            <label key={key} className="flex items-center gap-2 text-[13px] text-text-primary">
              <input
                type="checkbox"
                data-testid={`bundle-${key}`}
                checked={includes[key]}
                onChange={(e) => setIncludes({ ...includes, [key]: e.target.checked })}
                className="h-3.5 w-3.5 accent-accent"
              />
              {label}
            </label>
          ))}
        </div>
      ) : (
        <label className="flex flex-col gap-1">
          <span className={labelClass}>Strategie de fusion</span>
          <SelectBox data-testid="bundle-strategy" value={strategy} onChange={(e) => setStrategy(e.target.value)} className="py-2 pl-3">
            {MERGE_STRATEGIES.map((s) => (
              <option key={s.value} value={s.value}>
                {s.label}
              </option>
            ))}
          </SelectBox>
        </label>
      )}
      <label className="flex flex-col gap-1">
        <span className={`flex items-center gap-1 ${labelClass}`}>
          <Lock size={11} />
          Mot de passe (optionnel, AES-256-GCM)
        </span>
        {/* Uncontrolled: React would mirror a controlled field's text into its value attribute. */}
        <input
          type="password"
          data-testid="bundle-password"
          autoComplete="off"
          placeholder="Laisser vide pour export non chiffre"
          onChange={(e) => setPassword(e.target.value)}
          className={fieldClass}
        />
      </label>
      {result !== null && <BundleReport result={result} />}
      <div className="flex justify-end gap-2">
        <button
          type="button"
          onClick={onClose}
          className="rounded-md px-3 py-1.5 text-[12px] text-text-secondary transition-colors hover:bg-surface-elevated hover:text-text-primary"
        >
          Fermer
        </button>
        {exporting ? (
          <ActionButton testId="bundle-action" icon={Download} label="Telecharger .brimel" busyLabel="Export..." busy={busy} onClick={exportBundle} />
        ) : (
          <ActionButton testId="bundle-action" icon={Upload} label="Choisir fichier" busyLabel="Import..." busy={busy} onClick={() => void importBundle()} />
        )}
      </div>
    </ModalFrame>
  );
}
