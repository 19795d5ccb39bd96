// "Cle de chiffrement": the key that encrypts clips before they leave the machine. A stored key is
// never shown; one generated or typed on this visit stays in the field so it can be copied to the
// other machines.
import { Copy, KeyRound } from 'lucide-react';
import { api } from '../../api/api';
import { showError } from '../../stores/toastStore';
import { copySilently } from '../clips/copySilently';
import { CardButton } from '../automations/TabLayout';
import { RowButton } from './RowButton';
import { toast } from './feedback';
import { SecretControls } from './SecretControls';
import { SettingRow } from './SettingRow';
import type { SecretValue } from './settingsValues';
import { isSyncKey, SYNC_KEY_REFUSED } from './syncKey';
import { useSecretSetting } from './useSecretSetting';

export function SyncKeyRow({ initial }: { initial: SecretValue }) {
  const key = useSecretSetting({
    settingKey: 'sync_encryption_key',
    label: 'Cle de chiffrement',
    initial,
    removeQuestion: 'Supprimer la cle de chiffrement enregistree ? Les clips synchronises avec elle ne pourront plus etre lus ici.',
    validate: (text) => (isSyncKey(text) ? null : SYNC_KEY_REFUSED),
    keepAfterSave: true,
  });

  // The command stores the key itself.
  const generate = async () => {
    try {
      key.setText(await api.syncGenerateKey());
      key.setConfigured(true);
      toast('Cle de chiffrement generee');
    } catch {
      showError('Erreur generation cle');
    }
  };

  return (
    <SettingRow label="Cle de chiffrement" description="Cle AES-256 base64. Copier sur toutes les machines pour dechiffrer.">
      <SecretControls secret={key} testId="settings-sync-key" placeholder="base64..." mono>
        <CardButton
          testId="settings-sync-key-copy"
          icon={Copy}
          title="Copier la cle"
          disabled={key.text === ''}
          onClick={() => copySilently(key.text)}
        />
        <RowButton testId="settings-sync-key-generate" icon={KeyRound} onClick={() => void generate()}>
          Generer
        </RowButton>
      </SecretControls>
    </SettingRow>
  );
}
