// "Raccourci global": auto-paste, start at log-on and the quick-paste shortcut.
import { useState } from 'react';
import { api } from '../../api/api';
import { Switch } from '../../lib/Switch';
import { showError } from '../../stores/toastStore';
import { saveSetting, toast } from './feedback';
import { HotkeyRecorder } from './HotkeyRecorder';
import { SettingRow } from './SettingRow';
import { SettingsSection } from './SettingsSection';
import { useShortcutSave } from './useShortcutSave';

export interface ShortcutSectionProps {
  autoPaste: boolean;
  shortcut: string;
  autostart: boolean;
  onAutostartChange: (on: boolean) => void;
  onAutoPasteChange?: (on: boolean) => void;
}

export function ShortcutSection(props: ShortcutSectionProps) {
  const { autostart, onAutostartChange, onAutoPasteChange } = props;
  const [autoPaste, setAutoPaste] = useState(props.autoPaste);
  const recorder = useShortcutSave(props.shortcut);

  const flipAutoPaste = (on: boolean) => {
    setAutoPaste(on);
    onAutoPasteChange?.(on);
    void saveSetting('auto_paste', String(on), 'Auto-paste');
  };

  // The one switch that goes back when its command fails: the entry on disk decides.
  const flipAutostart = (on: boolean) => {
    onAutostartChange(on);
    api.setAutostart(on).then(
      () => toast(on ? 'Demarrage auto active' : 'Demarrage auto desactive'),
      () => {
        onAutostartChange(!on);
        showError('Erreur autostart');
      },
    );
  };

  return (
    <SettingsSection title="Raccourci global" testId="settings-section-shortcut">
      <SettingRow
        label="Auto-paste"
        description="Apres avoir copie via Quick Paste, coller automatiquement dans l'application active."
      >
        <Switch on={autoPaste} onChange={flipAutoPaste} testId="settings-auto-paste" label="Auto-paste" />
      </SettingRow>
      <SettingRow
        label="Lancer au demarrage"
        description="Demarrer Brimel automatiquement avec Windows. Recommande pour ne pas rater de copies."
      >
        <Switch on={autostart} onChange={flipAutostart} testId="settings-autostart" label="Lancer au demarrage" />
      </SettingRow>
      <SettingRow
        label="Raccourci overlay"
        description="Combinaison pour ouvrir le Quick Paste depuis n'importe quelle app."
        testId="settings-shortcut-row"
      >
        <HotkeyRecorder value={recorder.shown} onChange={recorder.onRecorded} saving={recorder.saving} />
      </SettingRow>
    </SettingsSection>
  );
}
