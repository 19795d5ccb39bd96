// The controls of a sensitive setting's row: masked field, the row's own extra buttons, "Save",
// and while a value is stored the green "Configure" and the button that removes it.
import { Trash2 } from 'lucide-react';
import type { ReactNode } from 'react';
import { CardButton } from '../automations/TabLayout';
import { configuredClass, saveButtonClass } from './controls';
import { MaskedKeyField } from './MaskedKeyField';
import type { SecretSetting } from './useSecretSetting';

export interface SecretControlsProps {
  secret: SecretSetting;
  testId: string;
  placeholder: string;
  mono?: boolean;
  wide?: boolean;
  children?: ReactNode;
}

export function SecretControls({ secret, testId, placeholder, mono, wide, children }: SecretControlsProps) {
  return (
    <>
      <MaskedKeyField value={secret.text} onChange={secret.setText} placeholder={placeholder} testId={testId} mono={mono} wide={wide} />
      {children}
      <button
        type="button"
        data-testid={`${testId}-save`}
        disabled={secret.text === ''}
        onClick={() => void secret.save()}
        className={saveButtonClass}
      >
        Save
      </button>
      {secret.configured && (
        <>
          <span data-testid={`${testId}-configured`} className={configuredClass}>
            Configure
          </span>
          <CardButton
            testId={`${testId}-remove`}
            icon={Trash2}
            title="Supprimer"
            onClick={() => void secret.remove()}
            className="hover:text-red-400"
          />
        </>
      )}
    </>
  );
}
