import { PagePlaceholder } from '../PagePlaceholder';

export interface SettingsPageProps {
  /** Tells the shell at once when the auto-paste switch changes. */
  onAutoPasteChange: (value: boolean) => void;
}

export function SettingsPage(_props: SettingsPageProps) {
  return <PagePlaceholder page="settings" />;
}
