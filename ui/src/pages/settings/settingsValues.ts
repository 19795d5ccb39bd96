// The page's values as the settings commands give them, and how one round of reads becomes them.
import { CONFIGURED_MARKER } from '../../api/api';

export const DEFAULT_OLLAMA_URL = 'http://127.0.0.1:11434';
export const DEFAULT_SHORTCUT = 'Control+Shift+Space';

/** A sensitive key as the page knows it: typed text, and whether a value is stored. */
export interface SecretValue {
  text: string;
  configured: boolean;
}

export interface SettingsValues {
  ollamaUrl: string;
  claudeKey: SecretValue;
  aiProvider: string;
  summaries: boolean;
  vaultTimeout: string;
  pollingInterval: string;
  extensionConfigured: boolean;
  notionKey: SecretValue;
  discordUrl: SecretValue;
  supabaseUrl: string;
  supabaseAnonKey: SecretValue;
  syncEnabled: boolean;
  syncKey: SecretValue;
  deviceId: string;
  shortcut: string;
  historyLimit: string;
  autoPaste: boolean;
}

const noSecret: SecretValue = { text: '', configured: false };

export const initialSettings: SettingsValues = {
  ollamaUrl: DEFAULT_OLLAMA_URL,
  claudeKey: noSecret,
  aiProvider: 'ollama',
  summaries: true,
  vaultTimeout: '15',
  pollingInterval: '500',
  extensionConfigured: false,
  notionKey: noSecret,
  discordUrl: noSecret,
  supabaseUrl: '',
  supabaseAnonKey: noSecret,
  syncEnabled: false,
  syncKey: noSecret,
  deviceId: '',
  shortcut: DEFAULT_SHORTCUT,
  historyLimit: '500',
  autoPaste: true,
};

/** What the reads answered: setting key to value, and the shortcut. */
export type SettingAnswers = Record<string, string | null>;

const isText = (value: unknown): value is string => typeof value === 'string' && value !== '';

function plain(answer: string | null | undefined, initial: string): string {
  return isText(answer) ? answer : initial;
}

// The marker stands for a stored value that the page never sees: the field stays empty.
function secret(answer: string | null | undefined): SecretValue {
  if (answer === CONFIGURED_MARKER) return { text: '', configured: true };
  return isText(answer) ? { text: answer, configured: false } : noSecret;
}

// The shortcut answer is taken as it is, an empty one too: that is what the shell holds.
export function settingsFrom(answers: SettingAnswers, shortcut: unknown): SettingsValues {
  const d = initialSettings;
  return {
    ollamaUrl: plain(answers.ollama_url, d.ollamaUrl),
    claudeKey: secret(answers.claude_api_key),
    aiProvider: plain(answers.ai_provider, d.aiProvider),
    summaries: answers.ai_summaries_enabled !== 'false',
    vaultTimeout: plain(answers.vault_timeout_minutes, d.vaultTimeout),
    pollingInterval: plain(answers.polling_interval_ms, d.pollingInterval),
    extensionConfigured: answers.extension_secret === CONFIGURED_MARKER,
    notionKey: secret(answers.notion_api_key),
    discordUrl: secret(answers.discord_webhook_url),
    supabaseUrl: plain(answers.supabase_url, d.supabaseUrl),
    supabaseAnonKey: secret(answers.supabase_anon_key),
    syncEnabled: answers.sync_enabled === 'true',
    syncKey: secret(answers.sync_encryption_key),
    deviceId: plain(answers.sync_device_id, d.deviceId),
    shortcut: typeof shortcut === 'string' ? shortcut : d.shortcut,
    historyLimit: plain(answers.history_limit, d.historyLimit),
    autoPaste: answers.auto_paste !== 'false',
  };
}
