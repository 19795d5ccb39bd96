import { beforeEach, describe, expect, test, vi } from 'vitest';
import { invoke } from './bridge';
import { api, errorMessage } from './api';

vi.mock('./bridge', () => ({ invoke: vi.fn(), listen: vi.fn() }));

const invokeMock = vi.mocked(invoke);

beforeEach(() => {
  invokeMock.mockReset();
  invokeMock.mockResolvedValue(null);
});

type Case = [wrapper: keyof typeof api, params: unknown[], command: string, args: Record<string, unknown>];

const item = { title: 'T', content: 'C', folder: 'F', shortcut: ':sig', item_type: 'snippet' };

// Every wrapper, in the module's order, with the exact call it must send.
const cases: Case[] = [
  ['getClips', ['p1'], 'get_clips', { projectId: 'p1', limit: 500 }],
  ['getClips', [], 'get_clips', { projectId: null, limit: 500 }],
  ['searchClips', ['abc', 'p1'], 'search_clips', { query: 'abc', projectId: 'p1' }],
  ['searchClips', ['abc'], 'search_clips', { query: 'abc', projectId: null }],
  ['assignClipToProject', ['c1', 'p1'], 'assign_clip_to_project', { clipId: 'c1', projectId: 'p1' }],
  ['deleteClip', ['c1'], 'delete_clip', { clipId: 'c1' }],
  ['starClip', ['c1', false], 'star_clip', { clipId: 'c1', starred: false }],
  ['updateClip', ['c1', 'new'], 'update_clip', { clipId: 'c1', content: 'new' }],
  ['updateClipTags', ['c1', ['a', 'b']], 'update_clip_tags', { clipId: 'c1', tags: ['a', 'b'] }],
  ['getProjects', [], 'get_projects', {}],
  ['createProject', ['Work', '#6366f1'], 'create_project', { name: 'Work', color: '#6366f1' }],
  ['renameProject', ['p1', 'Home'], 'rename_project', { id: 'p1', name: 'Home' }],
  ['deleteProject', ['p1'], 'delete_project', { id: 'p1' }],
  ['vaultUnlock', ['hunter2'], 'vault_unlock', { masterPassword: 'hunter2' }],
  ['vaultLock', [], 'vault_lock', {}],
  ['vaultGetCredentials', ['p1'], 'vault_get_credentials', { projectId: 'p1' }],
  ['vaultGetCredentials', [], 'vault_get_credentials', { projectId: null }],
  ['vaultGetPassword', ['k1'], 'vault_get_password', { id: 'k1' }],
  [
    'vaultSaveCredential',
    [{ label: 'L', username: 'u', password: 'pw', url: 'https://x.test', project_id: 'p1' }],
    'vault_save_credential',
    { label: 'L', username: 'u', password: 'pw', url: 'https://x.test', projectId: 'p1' },
  ],
  [
    'vaultSaveCredential',
    [{ label: 'L', username: 'u', password: 'pw' }],
    'vault_save_credential',
    { label: 'L', username: 'u', password: 'pw', url: null, projectId: null },
  ],
  ['vaultDeleteCredential', ['k1'], 'vault_delete_credential', { id: 'k1' }],
  ['getWebhooks', [], 'get_webhooks', {}],
  ['createWebhook', ['H', 'https://h.test'], 'create_webhook', { name: 'H', url: 'https://h.test', projectId: null, contentTypes: [] }],
  [
    'createWebhook',
    ['H', 'https://h.test', 'p1', ['url']],
    'create_webhook',
    { name: 'H', url: 'https://h.test', projectId: null, contentTypes: [] },
  ],
  ['deleteWebhook', ['w1'], 'delete_webhook', { id: 'w1' }],
  ['toggleWebhook', ['w1', true], 'toggle_webhook', { id: 'w1', active: true }],
  ['getWebhookDeliveries', [], 'get_webhook_deliveries', { limit: 50 }],
  ['getWebhookDeliveryStats', [], 'get_webhook_delivery_stats', {}],
  ['retryWebhookDelivery', ['d1'], 'retry_webhook_delivery', { id: 'd1' }],
  ['deleteWebhookDelivery', ['d1'], 'delete_webhook_delivery', { id: 'd1' }],
  ['markClipAsSafe', ['c1'], 'mark_clip_as_safe', { clipId: 'c1' }],
  ['setClipTtl', ['c1', 15], 'set_clip_ttl', { clipId: 'c1', minutes: 15 }],
  ['notionSearchPages', ['notes'], 'notion_search_pages', { query: 'notes' }],
  ['notionAppendClip', ['c1', 'pg1'], 'notion_append_clip', { clipId: 'c1', pageId: 'pg1' }],
  ['discordSendClip', ['c1'], 'discord_send_clip', { clipId: 'c1', webhookUrl: null }],
  ['discordSendClip', ['c1', 'https://d.test'], 'discord_send_clip', { clipId: 'c1', webhookUrl: null }],
  ['aiClassifyClip', ['text'], 'ai_classify_clip', { content: 'text' }],
  ['getSetting', ['auto_paste'], 'get_setting', { key: 'auto_paste' }],
  ['setSetting', ['auto_paste', 'true'], 'set_setting', { key: 'auto_paste', value: 'true' }],
  ['rotateExtensionSecret', [], 'rotate_extension_secret', {}],
  ['getRules', [], 'get_rules', {}],
  [
    'createRule',
    ['R', 'github\\.com', 'set_project', 'p1'],
    'create_rule',
    { name: 'R', pattern: 'github\\.com', actionType: 'set_project', actionValue: 'p1' },
  ],
  ['deleteRule', ['r1'], 'delete_rule', { id: 'r1' }],
  ['toggleRule', ['r1', false], 'toggle_rule', { id: 'r1', active: false }],
  ['translateClip', ['c1'], 'translate_clip', { clipId: 'c1' }],
  ['syncPush', [], 'sync_push', {}],
  ['syncPull', [], 'sync_pull', {}],
  ['syncGenerateKey', [], 'sync_generate_key', {}],
  ['copyToClipboard', ['hello'], 'copy_to_clipboard', { content: 'hello' }],
  ['getGlobalShortcut', [], 'get_global_shortcut', {}],
  ['setGlobalShortcut', ['CommandOrControl+Shift+V'], 'set_global_shortcut', { shortcut: 'CommandOrControl+Shift+V' }],
  ['getVaultItems', ['Work'], 'get_vault_items', { folder: 'Work' }],
  ['getVaultItems', [], 'get_vault_items', { folder: null }],
  ['getVaultFolders', [], 'get_vault_folders', {}],
  ['getVaultRevision', [], 'get_vault_revision', {}],
  [
    'createVaultItem',
    [item],
    'create_vault_item',
    { title: 'T', content: 'C', folder: 'F', shortcut: ':sig', itemType: 'snippet' },
  ],
  [
    'createVaultItem',
    [{ ...item, shortcut: undefined }],
    'create_vault_item',
    { title: 'T', content: 'C', folder: 'F', shortcut: null, itemType: 'snippet' },
  ],
  [
    'updateVaultItem',
    [{ ...item, id: 7 }],
    'update_vault_item',
    { id: 7, title: 'T', content: 'C', folder: 'F', shortcut: ':sig', itemType: 'snippet' },
  ],
  [
    'updateVaultItem',
    [{ ...item, id: 7, shortcut: null }],
    'update_vault_item',
    { id: 7, title: 'T', content: 'C', folder: 'F', shortcut: null, itemType: 'snippet' },
  ],
  ['deleteVaultItem', [7], 'delete_vault_item', { id: 7 }],
  ['importEspansoYaml', ['matches: []', 'Esp'], 'import_espanso_yaml', { yamlContent: 'matches: []', folder: 'Esp' }],
  ['importEspansoYaml', ['matches: []'], 'import_espanso_yaml', { yamlContent: 'matches: []', folder: null }],
  ['notifySnippetPasted', ['Sig'], 'notify_snippet_pasted', { title: 'Sig' }],
  ['autoCleanupHistory', [], 'auto_cleanup_history', {}],
  ['exportHistoryJson', [], 'export_history_json', {}],
  ['importHistoryJson', ['{"clips":[]}'], 'import_history_json', { jsonStr: '{"clips":[]}' }],
  [
    'exportBrimelBundle',
    [],
    'export_brimel_bundle',
    { includeProjects: true, includeVault: true, includeRules: true, includeWebhooks: true, password: null },
  ],
  [
    'exportBrimelBundle',
    [{ includeVault: false, includeWebhooks: false, password: 'pw' }],
    'export_brimel_bundle',
    { includeProjects: true, includeVault: false, includeRules: true, includeWebhooks: false, password: 'pw' },
  ],
  [
    'importBrimelBundle',
    [{ dataBase64: 'UEs=' }],
    'import_brimel_bundle',
    { dataBase64: 'UEs=', mergeStrategy: 'skip', password: null },
  ],
  [
    'importBrimelBundle',
    [{ dataBase64: 'UEs=', mergeStrategy: 'overwrite', password: 'pw' }],
    'import_brimel_bundle',
    { dataBase64: 'UEs=', mergeStrategy: 'overwrite', password: 'pw' },
  ],
  ['wipeAllClips', [], 'wipe_all_clips', {}],
  ['simulatePaste', [], 'simulate_paste', {}],
  ['checkAccessibilityPermissions', [], 'check_accessibility_permissions', {}],
  ['getStats', [], 'get_stats', {}],
  ['getImageData', ['c1'], 'get_image_data', { id: 'c1' }],
  ['copyImageToClipboard', ['c1'], 'copy_image_to_clipboard', { id: 'c1' }],
  ['fetchOg', ['https://o.test'], 'fetch_og', { url: 'https://o.test' }],
  ['getAutostart', [], 'get_autostart', {}],
  ['setAutostart', [true], 'set_autostart', { enabled: true }],
  ['showMainWindow', [], 'show_main_window', {}],
  ['getAppVersion', [], 'get_app_version', {}],
  ['checkForUpdate', [], 'check_for_update', {}],
];

describe('command wrappers', () => {
  test.each(cases)('%s(%j) sends %s %j', async (wrapper, params, command, args) => {
    const answer = { marker: wrapper };
    invokeMock.mockResolvedValueOnce(answer);
    const call = api[wrapper] as (...p: unknown[]) => Promise<unknown>;
    await expect(call(...params)).resolves.toBe(answer);
    expect(invokeMock).toHaveBeenCalledTimes(1);
    // toStrictEqual tells a key sent as null from a key left out.
    expect(invokeMock.mock.calls[0][0]).toBe(command);
    expect(invokeMock.mock.calls[0][1]).toStrictEqual(args);
  });

  test('the table covers every wrapper, in the module order', () => {
    const covered = [...new Set(cases.map(([wrapper]) => wrapper))];
    expect(covered).toEqual(Object.keys(api));
    expect(covered).toHaveLength(70);
  });

  test('a failure reaches the caller unchanged, after one call', async () => {
    invokeMock.mockRejectedValueOnce('Vault is locked');
    await expect(api.vaultGetPassword('k1')).rejects.toBe('Vault is locked');
    expect(invokeMock).toHaveBeenCalledTimes(1);
  });
});

describe('errorMessage', () => {
  test.each([
    [new Error('boom'), 'boom'],
    ['plain text from the handler', 'plain text from the handler'],
    [42, '42'],
    [null, 'null'],
  ])('%j gives %j', (failure, message) => {
    expect(errorMessage(failure)).toBe(message);
  });
});
