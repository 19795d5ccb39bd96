// "Sync (Cross-Device)": the Supabase project, the encryption key, this machine's id, and push and
// pull on demand.
import { CloudDownload, Upload } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../api/api';
import type { SyncPullReport } from '../../api/types';
import { useToastStore } from '../../stores/toastStore';
import { Switch } from '../../lib/Switch';
import { RowButton } from './RowButton';
import { reportCommand } from './feedback';
import { SavedField } from './SavedField';
import { SecretKeyRow } from './SecretKeyRow';
import { SettingRow } from './SettingRow';
import { SettingsSection } from './SettingsSection';
import type { SettingsValues } from './settingsValues';
import { SyncKeyRow } from './SyncKeyRow';

type SyncValues = Pick<SettingsValues, 'syncEnabled' | 'supabaseUrl' | 'supabaseAnonKey' | 'syncKey' | 'deviceId'>;

const push = () => reportCommand(api.syncPush, (n) => `${n} clip(s) envoyes`, 'Erreur push: ');
// Rows that do not open were sealed under another key: said, so that "0 clip(s)" is not taken for
// "nothing new".
function pullMessage({ stored, unreadable }: SyncPullReport): string {
  const imported = `${stored} clip(s) importes`;
  if (unreadable === 0) return imported;
  return `${imported}, ${unreadable} ligne(s) illisible(s) : chiffrees avec une autre cle de sync ?`;
}

const pull = () =>
  reportCommand(
    api.syncPull,
    (report) => {
      useToastStore.getState().show(pullMessage(report), report.unreadable === 0 ? 'success' : 'error');
      return null;
    },
    'Erreur pull: ',
  );

export function SyncSection({ values }: { values: SyncValues }) {
  const [enabled, setEnabled] = useState(values.syncEnabled);

  // Stored directly, without a word either way.
  const flip = (on: boolean) => {
    setEnabled(on);
    api.setSetting('sync_enabled', String(on)).catch(() => undefined);
  };

  return (
    <SettingsSection title="Sync (Cross-Device)" testId="settings-section-sync">
      <p className="px-4 py-3 text-[11px] leading-4 text-text-muted">
        Les clips sont chiffres AES-256 avant upload. Supabase ne voit jamais le contenu. Les secrets ne sont jamais synchronises.
      </p>
      <SettingRow label="Activer la sync" description="Synchronise automatiquement toutes les 5 minutes.">
        <Switch small tone="emerald" on={enabled} onChange={flip} testId="settings-sync-enabled" label="Activer la sync" />
      </SettingRow>
      <SettingRow label="Supabase URL" description="URL de ton projet Supabase (https://xxxx.supabase.co)">
        <SavedField
          settingKey="supabase_url"
          label="Supabase URL"
          initial={values.supabaseUrl}
          placeholder="https://xxxx.supabase.co"
          testId="settings-supabase-url"
        />
      </SettingRow>
      <SecretKeyRow
        rowLabel="Supabase Anon Key"
        description="Cle anonyme publique du projet Supabase."
        testId="settings-supabase-anon-key"
        placeholder="eyJhbGciOi..."
        settingKey="supabase_anon_key"
        label="Supabase Anon Key"
        initial={values.supabaseAnonKey}
        removeQuestion="Supprimer la cle Supabase enregistree ?"
      />
      <SyncKeyRow initial={values.syncKey} />
      <SettingRow label="Device ID" description="Identifiant unique de cette machine (lecture seule).">
        <code data-testid="settings-device-id" className="max-w-[200px] truncate font-mono text-[10px] text-text-secondary">
          {values.deviceId === '' ? 'Non genere' : values.deviceId}
        </code>
      </SettingRow>
      <div className="flex items-center gap-2 px-4 py-3">
        <RowButton testId="settings-sync-push" icon={Upload} onClick={() => void push()}>
          Push maintenant
        </RowButton>
        <RowButton testId="settings-sync-pull" icon={CloudDownload} onClick={() => void pull()}>
          Pull maintenant
        </RowButton>
      </div>
    </SettingsSection>
  );
}
