// A section of one number row ("Vault", "Clipboard"), saved as typed.
import { SavedField, type SavedFieldProps } from './SavedField';
import { SettingRow } from './SettingRow';
import { SettingsSection } from './SettingsSection';

export interface NumberSectionProps extends Omit<SavedFieldProps, 'type' | 'testId'> {
  title: string;
  sectionTestId: string;
  rowLabel: string;
  description: string;
  fieldTestId: string;
}

export function NumberSection({ title, sectionTestId, rowLabel, description, fieldTestId, ...field }: NumberSectionProps) {
  return (
    <SettingsSection title={title} testId={sectionTestId}>
      <SettingRow label={rowLabel} description={description}>
        <SavedField type="number" testId={fieldTestId} {...field} />
      </SettingRow>
    </SettingsSection>
  );
}
