// A settings row for a sensitive key that has nothing but its field and buttons.
import type { ReactNode } from 'react';
import { SecretControls } from './SecretControls';
import { SettingRow } from './SettingRow';
import { useSecretSetting, type SecretSettingOptions } from './useSecretSetting';

export interface SecretKeyRowProps extends SecretSettingOptions {
  rowLabel: string;
  description: ReactNode;
  testId: string;
  placeholder: string;
  wide?: boolean;
}

export function SecretKeyRow({ rowLabel, description, testId, placeholder, wide, ...options }: SecretKeyRowProps) {
  const secret = useSecretSetting(options);
  return (
    <SettingRow label={rowLabel} description={description}>
      <SecretControls secret={secret} testId={testId} placeholder={placeholder} wide={wide} />
    </SettingRow>
  );
}
