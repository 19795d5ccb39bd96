// One visit's reads of every setting the page shows. They stand or fall together: a page half
// filled from a store that answered only in part would save defaults over stored values.
import { api } from '../../api/api';
import { settingsFrom, type SettingAnswers, type SettingsValues } from './settingsValues';

const KEYS_BEFORE_SHORTCUT = [
  'ollama_url',
  'claude_api_key',
  'ai_provider',
  'ai_summaries_enabled',
  'vault_timeout_minutes',
  'polling_interval_ms',
  'extension_secret',
  'notion_api_key',
  'discord_webhook_url',
  'supabase_url',
  'supabase_anon_key',
  'sync_enabled',
  'sync_encryption_key',
  'sync_device_id',
] as const;
const KEYS_AFTER_SHORTCUT = ['history_limit', 'auto_paste'] as const;

/** Every value, or a rejection when any one read fails. */
export async function loadSettings(): Promise<SettingsValues> {
  const [before, shortcut, after] = await Promise.all([
    Promise.all(KEYS_BEFORE_SHORTCUT.map((key) => api.getSetting(key))),
    api.getGlobalShortcut(),
    Promise.all(KEYS_AFTER_SHORTCUT.map((key) => api.getSetting(key))),
  ]);
  const keys = [...KEYS_BEFORE_SHORTCUT, ...KEYS_AFTER_SHORTCUT];
  const values = [...before, ...after];
  const answers: SettingAnswers = Object.fromEntries(keys.map((key, i) => [key, values[i]]));
  return settingsFrom(answers, shortcut);
}
