// "Danger Zone": wiping every clip, after the page's confirm dialog.
import { TriangleAlert } from 'lucide-react';
import { api } from '../../api/api';
import { RowButton } from './RowButton';
import { reportCommand } from './feedback';
import { SettingRow } from './SettingRow';
import { SettingsSection } from './SettingsSection';
import { askConfirm } from '../../stores/confirmStore';

async function wipe(): Promise<void> {
  if (!(await askConfirm('Supprimer tous les clips ? Cette action est irreversible.'))) return;
  void reportCommand(api.wipeAllClips, (n) => `${n} clip(s) supprimes`, '');
}

export function DangerSection() {
  return (
    <SettingsSection title="Danger Zone" testId="settings-section-danger">
      <SettingRow
        label="Vider l'historique"
        description="Supprimer definitivement tous les clips. Les credentials et snippets ne sont pas touches."
      >
        <RowButton testId="settings-wipe" icon={TriangleAlert} onClick={wipe} danger>
          Vider l'historique
        </RowButton>
      </SettingRow>
    </SettingsSection>
  );
}
