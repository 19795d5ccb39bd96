// "Integrations": the Notion key and the Discord webhook, both stored as secrets (a webhook
// address lets anyone post to the channel).
import { webUrlProblem } from '../../lib/inputChecks';
import type { SettingsValues } from './settingsValues';
import { SecretKeyRow } from './SecretKeyRow';
import { SettingsSection } from './SettingsSection';

type IntegrationValues = Pick<SettingsValues, 'notionKey' | 'discordUrl'>;

// Discord serves its webhooks over https only.
const discordUrlProblem = (text: string) => webUrlProblem(text, true);

export function IntegrationsSection({ values }: { values: IntegrationValues }) {
  return (
    <SettingsSection title="Integrations" testId="settings-section-integrations">
      <SecretKeyRow
        rowLabel="Notion API Key"
        description="Integration Notion. Cree la cle sur notion.so/my-integrations. Donne acces a tes pages en lecture/ecriture."
        testId="settings-notion-key"
        placeholder="ntn_..."
        settingKey="notion_api_key"
        label="Notion API key"
        initial={values.notionKey}
        removeQuestion="Supprimer la cle Notion enregistree ?"
      />
      <SecretKeyRow
        rowLabel="Discord Webhook"
        description="Webhook Discord par defaut pour envoyer des clips rapidement."
        testId="settings-discord-webhook"
        placeholder="https://discord.com/api/webhooks/..."
        wide
        settingKey="discord_webhook_url"
        label="Discord webhook"
        initial={values.discordUrl}
        removeQuestion="Supprimer le webhook Discord enregistre ?"
        validate={discordUrlProblem}
      />
    </SettingsSection>
  );
}
