// A section of one number row ("Vault", "Clipboard"): a whole number within the field's range,
// saved as typed; anything else is refused with the range.
import { wholeNumberProblem } from '../../lib/inputChecks';
import { SavedField, type SavedFieldProps } from './SavedField';
import { SettingRow } from './SettingRow';
import { SettingsSection } from './SettingsSection';

export interface NumberSectionProps extends Omit<SavedFieldProps, 'type' | 'testId' | 'min' | 'max' | 'validate'> {
  title: string;
  sectionTestId: string;
  rowLabel: string;
  description: string;
  fieldTestId: string;
  min: number;
  max: number;
}

export function NumberSection({ title, sectionTestId, rowLabel, description, fieldTestId, ...field }: NumberSectionProps) {
  const { min, max, unit } = field;
  return (
    <SettingsSection title={title} testId={sectionTestId}>
      <SettingRow label={rowLabel} description={description}>
        <SavedField
          type="number"
          testId={fieldTestId}
          validate={(text) => wholeNumberProblem(text, min, max, rowLabel, unit)}
          {...field}
        />
      </SettingRow>
    </SettingsSection>
  );
}
