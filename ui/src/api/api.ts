// One wrapper per native command. A wrapper only builds the argument object and returns the
// bridge's promise: no caching, no retry, no error handling; callers decide what a failure means.
import { invoke } from './bridge';
import { CLIP_STORE_LIMIT } from '../lib/ui';
import type {
  BundleExportResult,
  BundleImportResult,
  Classification,
  Clip,
  ClipStats,
  Credential,
  DeliveryStats,
  EspansoImportResult,
  MergeStrategy,
  NotionPage,
  OgPreview,
  Project,
  Rule,
  SyncPullReport,
  Translation,
  UpdateInfo,
  VaultItem,
  Webhook,
  WebhookDelivery,
} from './types';

export { CLIP_STORE_LIMIT };

/** How many delivery rows the webhook journal shows. */
export const WEBHOOK_DELIVERIES_LIMIT = 50;

/** What `getSetting` answers in place of a stored sensitive value. */
export const CONFIGURED_MARKER = '***configured***';

/** The one rule that turns a failed call into a message. */
export function errorMessage(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export interface CredentialInput {
  label: string;
  username: string;
  password: string;
  url?: string | null;
  project_id?: string | null;
}

export interface VaultItemInput {
  title: string;
  content: string;
  folder: string;
  shortcut?: string | null;
  item_type: string;
}

export interface BundleExportOptions {
  includeProjects?: boolean;
  includeVault?: boolean;
  includeRules?: boolean;
  includeWebhooks?: boolean;
  password?: string | null;
}

export interface BundleImportOptions {
  dataBase64: string;
  mergeStrategy?: MergeStrategy | null;
  password?: string | null;
}

const orNull = <T>(value: T | null | undefined): T | null => (value === undefined ? null : value);

export const api = {
  getClips: (projectId?: string | null) =>
    invoke<Clip[]>('get_clips', { projectId: orNull(projectId), limit: CLIP_STORE_LIMIT }),
  searchClips: (query: string, projectId?: string | null) =>
    invoke<Clip[]>('search_clips', { query, projectId: orNull(projectId) }),
  assignClipToProject: (clipId: string, projectId: string) =>
    invoke<null>('assign_clip_to_project', { clipId, projectId }),
  deleteClip: (clipId: string) => invoke<null>('delete_clip', { clipId }),
  starClip: (clipId: string, starred: boolean) => invoke<null>('star_clip', { clipId, starred }),
  updateClip: (clipId: string, content: string) => invoke<null>('update_clip', { clipId, content }),
  updateClipTags: (clipId: string, tags: string[]) => invoke<null>('update_clip_tags', { clipId, tags }),
  getProjects: () => invoke<Project[]>('get_projects', {}),
  createProject: (name: string, color: string) => invoke<Project>('create_project', { name, color }),
  renameProject: (id: string, name: string) => invoke<null>('rename_project', { id, name }),
  deleteProject: (id: string) => invoke<null>('delete_project', { id }),
  vaultUnlock: (masterPassword: string) => invoke<boolean>('vault_unlock', { masterPassword }),
  vaultLock: () => invoke<null>('vault_lock', {}),
  vaultGetCredentials: (projectId?: string | null) =>
    invoke<Credential[]>('vault_get_credentials', { projectId: orNull(projectId) }),
  vaultGetPassword: (id: string) => invoke<string>('vault_get_password', { id }),
  vaultSaveCredential: (credential: CredentialInput) =>
    invoke<null>('vault_save_credential', {
      label: credential.label,
      username: credential.username,
      password: credential.password,
      url: orNull(credential.url),
      projectId: orNull(credential.project_id),
    }),
  vaultDeleteCredential: (id: string) => invoke<null>('vault_delete_credential', { id }),
  getWebhooks: () => invoke<Webhook[]>('get_webhooks', {}),
  // The project and content types are accepted but not sent: new webhooks receive every clip.
  createWebhook: (name: string, url: string, _projectId?: string | null, _contentTypes?: string[]) =>
    invoke<Webhook>('create_webhook', { name, url, projectId: null, contentTypes: [] }),
  deleteWebhook: (id: string) => invoke<null>('delete_webhook', { id }),
  toggleWebhook: (id: string, active: boolean) => invoke<null>('toggle_webhook', { id, active }),
  getWebhookDeliveries: () =>
    invoke<WebhookDelivery[]>('get_webhook_deliveries', { limit: WEBHOOK_DELIVERIES_LIMIT }),
  getWebhookDeliveryStats: () => invoke<DeliveryStats>('get_webhook_delivery_stats', {}),
  retryWebhookDelivery: (id: string) => invoke<boolean>('retry_webhook_delivery', { id }),
  deleteWebhookDelivery: (id: string) => invoke<boolean>('delete_webhook_delivery', { id }),
  markClipAsSafe: (clipId: string) => invoke<null>('mark_clip_as_safe', { clipId }),
  setClipTtl: (clipId: string, minutes: number) => invoke<null>('set_clip_ttl', { clipId, minutes }),
  notionSearchPages: (query: string) => invoke<NotionPage[]>('notion_search_pages', { query }),
  notionAppendClip: (clipId: string, pageId: string) => invoke<null>('notion_append_clip', { clipId, pageId }),
  // The URL is accepted but not sent: the stored Discord address is used.
  discordSendClip: (clipId: string, _webhookUrl?: string | null) =>
    invoke<null>('discord_send_clip', { clipId, webhookUrl: null }),
  aiClassifyClip: (content: string) => invoke<Classification>('ai_classify_clip', { content }),
  getSetting: (key: string) => invoke<string | null>('get_setting', { key }),
  setSetting: (key: string, value: string) => invoke<null>('set_setting', { key, value }),
  rotateExtensionSecret: () => invoke<string>('rotate_extension_secret', {}),
  getRules: () => invoke<Rule[]>('get_rules', {}),
  createRule: (name: string, pattern: string, actionType: string, actionValue: string) =>
    invoke<Rule>('create_rule', { name, pattern, actionType, actionValue }),
  deleteRule: (id: string) => invoke<null>('delete_rule', { id }),
  toggleRule: (id: string, active: boolean) => invoke<null>('toggle_rule', { id, active }),
  translateClip: (clipId: string) => invoke<Translation>('translate_clip', { clipId }),
  syncPush: () => invoke<number>('sync_push', {}),
  syncPull: () => invoke<SyncPullReport>('sync_pull', {}),
  syncGenerateKey: () => invoke<string>('sync_generate_key', {}),
  copyToClipboard: (content: string) => invoke<null>('copy_to_clipboard', { content }),
  getGlobalShortcut: () => invoke<string>('get_global_shortcut', {}),
  setGlobalShortcut: (shortcut: string) => invoke<null>('set_global_shortcut', { shortcut }),
  getVaultItems: (folder?: string | null) => invoke<VaultItem[]>('get_vault_items', { folder: orNull(folder) }),
  getVaultFolders: () => invoke<string[]>('get_vault_folders', {}),
  getVaultRevision: () => invoke<string>('get_vault_revision', {}),
  createVaultItem: (item: VaultItemInput) =>
    invoke<VaultItem>('create_vault_item', {
      title: item.title,
      content: item.content,
      folder: item.folder,
      shortcut: orNull(item.shortcut),
      itemType: item.item_type,
    }),
  updateVaultItem: (item: VaultItemInput & { id: number }) =>
    invoke<null>('update_vault_item', {
      id: item.id,
      title: item.title,
      content: item.content,
      folder: item.folder,
      shortcut: orNull(item.shortcut),
      itemType: item.item_type,
    }),
  deleteVaultItem: (id: number) => invoke<null>('delete_vault_item', { id }),
  importEspansoYaml: (yamlContent: string, folder?: string | null) =>
    invoke<EspansoImportResult>('import_espanso_yaml', { yamlContent, folder: orNull(folder) }),
  notifySnippetPasted: (title: string) => invoke<null>('notify_snippet_pasted', { title }),
  autoCleanupHistory: () => invoke<number>('auto_cleanup_history', {}),
  exportHistoryJson: () => invoke<string>('export_history_json', {}),
  importHistoryJson: (jsonStr: string) => invoke<number>('import_history_json', { jsonStr }),
  exportBrimelBundle: (options: BundleExportOptions = {}) =>
    invoke<BundleExportResult>('export_brimel_bundle', {
      includeProjects: options.includeProjects ?? true,
      includeVault: options.includeVault ?? true,
      includeRules: options.includeRules ?? true,
      includeWebhooks: options.includeWebhooks ?? true,
      password: orNull(options.password),
    }),
  importBrimelBundle: (options: BundleImportOptions) =>
    invoke<BundleImportResult>('import_brimel_bundle', {
      dataBase64: options.dataBase64,
      mergeStrategy: options.mergeStrategy ?? 'skip',
      password: orNull(options.password),
    }),
  wipeAllClips: () => invoke<number>('wipe_all_clips', {}),
  simulatePaste: () => invoke<null>('simulate_paste', {}),
  checkAccessibilityPermissions: () => invoke<boolean>('check_accessibility_permissions', {}),
  getStats: () => invoke<ClipStats>('get_stats', {}),
  getImageData: (id: string) => invoke<string>('get_image_data', { id }),
  copyImageToClipboard: (id: string) => invoke<null>('copy_image_to_clipboard', { id }),
  fetchOg: (url: string) => invoke<OgPreview>('fetch_og', { url }),
  getAutostart: () => invoke<boolean>('get_autostart', {}),
  setAutostart: (enabled: boolean) => invoke<null>('set_autostart', { enabled }),
  showMainWindow: () => invoke<null>('show_main_window', {}),
  getAppVersion: () => invoke<string>('get_app_version', {}),
  checkForUpdate: () => invoke<UpdateInfo>('check_for_update', {}),
};

export type Api = typeof api;
