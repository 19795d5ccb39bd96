// "AI / Classification": provider, Ollama address, Claude key and the automatic summaries.
import { useState } from 'react';
import { rowSelectClass } from './controls';
import { saveSetting } from './feedback';
import { SavedField } from './SavedField';
import { SecretKeyRow } from './SecretKeyRow';
import { SelectBox } from '../../lib/ModalForm';
import { Switch } from '../../lib/Switch';
import { SettingRow } from './SettingRow';
import { SettingsSection } from './SettingsSection';
import type { SettingsValues } from './settingsValues';

type AiValues = Pick<SettingsValues, 'aiProvider' | 'ollamaUrl' | 'claudeKey' | 'summaries'>;

export function AiSection({ values }: { values: AiValues }) {
  const [provider, setProvider] = useState(values.aiProvider);
  const [summaries, setSummaries] = useState(values.summaries);

  const chooseProvider = (value: string) => {
    setProvider(value);
    void saveSetting('ai_provider', value, 'AI provider');
  };
  const flipSummaries = (on: boolean) => {
    setSummaries(on);
    void saveSetting('ai_summaries_enabled', String(on), 'Resumes IA');
  };

  return (
    <SettingsSection title="AI / Classification" testId="settings-section-ai">
      <SettingRow label="AI Provider" description="Used for automatic clip tagging and classification.">
        <SelectBox data-testid="settings-ai-provider" value={provider} onChange={(e) => chooseProvider(e.target.value)} className={rowSelectClass}>
          <option value="ollama">Ollama (local)</option>
          <option value="claude">Claude API</option>
        </SelectBox>
      </SettingRow>
      <SettingRow label="Ollama URL" description="Local Ollama instance for llama3.2 classification.">
        <SavedField settingKey="ollama_url" label="Ollama URL" initial={values.ollamaUrl} testId="settings-ollama-url" />
      </SettingRow>
      <SecretKeyRow
        rowLabel="Claude API Key"
        description="Fallback to Claude Haiku when Ollama is unavailable."
        testId="settings-claude-key"
        placeholder="sk-ant-api03-..."
        settingKey="claude_api_key"
        label="Claude API key"
        initial={values.claudeKey}
        removeQuestion="Supprimer la cle Claude enregistree ?"
      />
      <SettingRow label="Resumes automatiques" description="Generer un resume IA pour les clips de plus de 200 caracteres.">
        <Switch on={summaries} onChange={flipSummaries} testId="settings-summaries" label="Resumes automatiques" />
      </SettingRow>
    </SettingsSection>
  );
}
