import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { UpdateInfo } from '../../api/types';
import { deferred } from '../../test/deferred';
import { button, byTestId, fail, input, MARKER, renderSettings, settle, switchOn, toasts, type Answers } from './testSupport';
import { SettingsPage } from './SettingsPage';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

// What the rows show, for comparing whole pages.
function shown() {
  return {
    ollamaUrl: input('settings-ollama-url').value,
    provider: (byTestId('settings-ai-provider') as HTMLSelectElement).selectedOptions[0].textContent,
    summaries: switchOn('settings-summaries'),
    vaultTimeout: input('settings-vault-timeout').value,
    pollingInterval: input('settings-polling-interval').value,
    extension: byTestId('settings-extension-state').textContent,
    claudeConfigured: screen.queryByTestId('settings-claude-key-configured') !== null,
    supabaseUrl: input('settings-supabase-url').value,
    syncEnabled: switchOn('settings-sync-enabled'),
    deviceId: byTestId('settings-device-id').textContent,
    historyLimit: (byTestId('settings-history-limit') as HTMLSelectElement).value,
    autoPaste: switchOn('settings-auto-paste'),
    autostart: switchOn('settings-autostart'),
    shortcut: [...byTestId('settings-shortcut-row').querySelectorAll('kbd')].map((k) => k.textContent),
    updateStatus: byTestId('settings-update-status').textContent,
  };
}

const defaults = {
  ollamaUrl: 'http://127.0.0.1:11434',
  provider: 'Ollama (local)',
  summaries: true,
  vaultTimeout: '15',
  pollingInterval: '500',
  extension: 'Non genere',
  claudeConfigured: false,
  supabaseUrl: '',
  syncEnabled: false,
  deviceId: 'Non genere',
  historyLimit: '500',
  autoPaste: true,
  autostart: false,
  shortcut: ['Ctrl', 'Shift', 'Space'],
  updateStatus: '',
};

// Something other than the initial value in every row.
const everythingStored: Record<string, string> = {
  ollama_url: 'http://127.0.0.1:9999',
  claude_api_key: MARKER,
  ai_provider: 'claude',
  ai_summaries_enabled: 'false',
  vault_timeout_minutes: '30',
  polling_interval_ms: '1200',
  extension_secret: MARKER,
  supabase_url: 'https://proj.supabase.co',
  sync_enabled: 'true',
  sync_device_id: '6f1c7a2e-0000-4000-8000-000000000001',
  history_limit: '5000',
  auto_paste: 'false',
};

describe('loading', () => {
  test('with nothing stored every row shows its initial value and no update status', async () => {
    await renderSettings();
    expect(shown()).toStrictEqual(defaults);
    expect(byTestId('settings-version').textContent).toBe('1.5.1');
    expect(toasts()).toStrictEqual([]);
  });

  test('asks the seventeen values together, then start at log-on, and shows them', async () => {
    const { bridge } = await renderSettings(everythingStored, { get_autostart: () => true });
    const reads = bridge.calls.filter(([name]) => name === 'get_setting' || name === 'get_global_shortcut');
    expect(reads.map(([name, args]) => (name === 'get_setting' ? args.key : name))).toStrictEqual([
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
      'get_global_shortcut',
      'history_limit',
      'auto_paste',
    ]);
    expect(bridge.calls[bridge.calls.length - 1][0]).toBe('get_autostart');
    expect(shown()).toStrictEqual({
      ...defaults,
      ollamaUrl: 'http://127.0.0.1:9999',
      provider: 'Claude API',
      summaries: false,
      vaultTimeout: '30',
      pollingInterval: '1200',
      extension: 'Token configure',
      claudeConfigured: true,
      supabaseUrl: 'https://proj.supabase.co',
      syncEnabled: true,
      deviceId: '6f1c7a2e-0000-4000-8000-000000000001',
      historyLimit: '5000',
      autoPaste: false,
      autostart: true,
    });
    expect(button('settings-extension-rotate').textContent).toBe('Regenerer');
  });

  test.each<[string, Answers]>([
    ['a sensitive key (secrets store closed)', { get_setting: ({ key }) => (key === 'claude_api_key' ? Promise.reject('Secrets store is not open') : everythingStored[key as string] ?? null) }],
    ['the last plain setting', { get_setting: ({ key }) => (key === 'auto_paste' ? Promise.reject('DB lock poisoned') : everythingStored[key as string] ?? null) }],
    ['the shortcut', { get_global_shortcut: fail('shortcut state poisoned') }],
  ])('one failing read (%s) applies nothing, says nothing and does not ask start at log-on', async (_, answers) => {
    const { bridge } = await renderSettings(everythingStored, { get_autostart: () => true, ...answers });
    expect(shown()).toStrictEqual(defaults);
    expect(toasts()).toStrictEqual([]);
    expect(bridge.callsOf('get_autostart')).toStrictEqual([]);
    expect(byTestId('settings-version').textContent).toBe('1.5.1');
  });

  test('a failing version read leaves "..." and the settings load', async () => {
    await renderSettings({ history_limit: '100' }, { get_app_version: fail('no version') });
    expect(byTestId('settings-version').textContent).toBe('...');
    expect((byTestId('settings-history-limit') as HTMLSelectElement).value).toBe('100');
  });

  test('a failing start-at-log-on read leaves the switch off and says nothing', async () => {
    await renderSettings(everythingStored, { get_autostart: fail('no autostart') });
    expect(switchOn('settings-autostart')).toBe(false);
    expect(toasts()).toStrictEqual([]);
  });

  test.each<[string, boolean, boolean]>([
    ['false', false, false],
    ['true', true, true],
    ['', true, false],
    ['FALSE', true, false],
    ['yes', true, false],
  ])('%j stored: summaries and auto-paste on: %s, sync on: %s', async (value, onUnlessFalse, onOnlyIfTrue) => {
    await renderSettings({ ai_summaries_enabled: value, auto_paste: value, sync_enabled: value });
    expect([switchOn('settings-summaries'), switchOn('settings-auto-paste'), switchOn('settings-sync-enabled')]).toStrictEqual([
      onUnlessFalse,
      onUnlessFalse,
      onOnlyIfTrue,
    ]);
  });

  test('a shortcut answer that is no text leaves the default on show', async () => {
    await renderSettings({}, { get_global_shortcut: () => null });
    expect(shown().shortcut).toStrictEqual(['Ctrl', 'Shift', 'Space']);
  });

  test('an empty stored value keeps the initial one', async () => {
    await renderSettings({ polling_interval_ms: '', ollama_url: '', ai_provider: '' });
    expect([input('settings-polling-interval').value, input('settings-ollama-url').value, shown().provider]).toStrictEqual([
      '500',
      'http://127.0.0.1:11434',
      'Ollama (local)',
    ]);
  });
});

describe('saving a row', () => {
  test('a field saves only through its button, exactly as typed', async () => {
    const { bridge } = await renderSettings();
    for (const [id, typed] of [
      ['settings-vault-timeout', '1440'],
      ['settings-polling-interval', '100'],
      ['settings-ollama-url', ' http://127.0.0.1:1 '],
    ]) {
      fireEvent.change(input(id), { target: { value: typed } });
      fireEvent.keyDown(input(id), { key: 'Enter' });
      fireEvent.blur(input(id));
    }
    expect(bridge.callsOf('set_setting')).toStrictEqual([]);
    fireEvent.click(button('settings-vault-timeout-save'));
    fireEvent.click(button('settings-polling-interval-save'));
    fireEvent.click(button('settings-ollama-url-save'));
    await settle();
    expect(bridge.callsOf('set_setting')).toStrictEqual([
      { key: 'vault_timeout_minutes', value: '1440' },
      { key: 'polling_interval_ms', value: '100' },
      { key: 'ollama_url', value: ' http://127.0.0.1:1 ' },
    ]);
    expect(toasts()).toStrictEqual([
      ['Vault timeout sauvegarde', 'success'],
      ['Polling interval sauvegarde', 'success'],
      ['Ollama URL sauvegarde', 'success'],
    ]);
  });

  const TIMEOUT_RANGE = 'Auto-lock timeout : entrez un nombre entier de 0 a 1440 minutes.';
  const POLLING_RANGE = 'Polling interval : entrez un nombre entier de 100 a 5000 ms.';
  test.each<[string, string, string]>([
    ['settings-vault-timeout', '-5', TIMEOUT_RANGE],
    ['settings-vault-timeout', '99999', TIMEOUT_RANGE],
    ['settings-vault-timeout', '1441', TIMEOUT_RANGE],
    ['settings-vault-timeout', '', TIMEOUT_RANGE],
    ['settings-vault-timeout', '2.5', TIMEOUT_RANGE],
    ['settings-vault-timeout', '1e3', TIMEOUT_RANGE],
    ['settings-polling-interval', '1', POLLING_RANGE],
    ['settings-polling-interval', '99', POLLING_RANGE],
    ['settings-polling-interval', '5001', POLLING_RANGE],
    ['settings-polling-interval', '', POLLING_RANGE],
  ])('%s holding %j: refused with the range, nothing stored and no success', async (id, typed, refusal) => {
    const { bridge } = await renderSettings();
    fireEvent.change(input(id), { target: { value: typed } });
    fireEvent.click(button(`${id}-save`));
    await settle();
    expect(bridge.callsOf('set_setting')).toStrictEqual([]);
    expect(toasts()).toStrictEqual([[refusal, 'error']]);
    expect(input(id).value).toBe(typed);
  });

  test.each<[string, string, string]>([
    ['settings-vault-timeout', '0', 'vault_timeout_minutes'],
    ['settings-polling-interval', '5000', 'polling_interval_ms'],
  ])('%s holding the edge %j is stored', async (id, typed, key) => {
    const { bridge } = await renderSettings();
    fireEvent.change(input(id), { target: { value: typed } });
    fireEvent.click(button(`${id}-save`));
    await settle();
    expect(bridge.callsOf('set_setting')).toStrictEqual([{ key, value: typed }]);
  });

  test('a failed save shows the error text and the row keeps what was chosen', async () => {
    await renderSettings({}, { set_setting: fail('DB lock poisoned') });
    fireEvent.change(byTestId('settings-ai-provider'), { target: { value: 'claude' } });
    fireEvent.click(byTestId('settings-summaries'));
    await settle();
    expect(toasts()).toStrictEqual([
      ['DB lock poisoned', 'error'],
      ['DB lock poisoned', 'error'],
    ]);
    expect([shown().provider, switchOn('settings-summaries')]).toStrictEqual(['Claude API', false]);
  });

  test('the auto-paste switch tells the shell at once, then stores its state', async () => {
    const { bridge, onAutoPasteChange } = await renderSettings();
    fireEvent.click(byTestId('settings-auto-paste'));
    expect(onAutoPasteChange).toHaveBeenCalledWith(false);
    await settle();
    expect(bridge.callsOf('set_setting')).toStrictEqual([{ key: 'auto_paste', value: 'false' }]);
    expect(toasts()).toStrictEqual([['Auto-paste sauvegarde', 'success']]);
  });
});

describe('start at log-on', () => {
  test.each<[boolean, string]>([
    [false, 'Demarrage auto active'],
    [true, 'Demarrage auto desactive'],
  ])('from %s: flips, stores and says %j', async (from, message) => {
    const { bridge } = await renderSettings({}, { get_autostart: () => from });
    fireEvent.click(byTestId('settings-autostart'));
    expect(switchOn('settings-autostart')).toBe(!from);
    await settle();
    expect(bridge.callsOf('set_autostart')).toStrictEqual([{ enabled: !from }]);
    expect(switchOn('settings-autostart')).toBe(!from);
    expect(toasts()).toStrictEqual([[message, 'success']]);
  });

  test('a refused write flips the switch back and shows "Erreur autostart"', async () => {
    const answer = deferred();
    await renderSettings({}, { set_autostart: () => answer.promise });
    fireEvent.click(byTestId('settings-autostart'));
    expect(switchOn('settings-autostart')).toBe(true);
    await act(async () => answer.reject('Permission denied'));
    expect(switchOn('settings-autostart')).toBe(false);
    expect(toasts()).toStrictEqual([['Erreur autostart', 'error']]);
  });
});

describe('the update check', () => {
  const info = (over: Partial<UpdateInfo>): UpdateInfo => ({ available: false, version: null, current: '1.5.1', error: null, ...over });

  test.each<[string, () => unknown, string, [string, string], string | null]>([
    ['up to date', () => info({}), 'A jour', ['Brimel est a jour', 'success'], null],
    ['a newer release', () => info({ available: true, version: '1.6.0' }), 'v1.6.0 dispo', ['Version 1.6.0 disponible', 'success'], null],
    ['available without a version', () => info({ available: true }), 'A jour', ['Brimel est a jour', 'success'], null],
    [
      'an answer with an error',
      () => info({ error: 'manifest unreadable' }),
      'Erreur',
      ['MAJ: manifest unreadable', 'error'],
      'Echec de la verification : manifest unreadable',
    ],
    [
      'a failing command',
      fail('connection refused'),
      'Erreur',
      ['Verification MAJ: connection refused', 'error'],
      'Echec de la verification : connection refused',
    ],
  ])('%s', async (_, answer, word, message, reason) => {
    const pending = deferred();
    await renderSettings({}, { check_for_update: () => pending.promise.then(answer) });
    fireEvent.click(button('settings-check-update-btn'));
    expect(button('settings-check-update-btn').disabled).toBe(true);
    expect(byTestId('settings-update-status').textContent).toBe('');
    await act(async () => pending.resolve(null));
    expect(byTestId('settings-update-status').textContent).toBe(word);
    expect(toasts()).toStrictEqual([message]);
    // The reason stays on show under the row once the toast has gone.
    expect(screen.queryByTestId('settings-update-reason')?.textContent ?? null).toBe(reason);
    expect(button('settings-check-update-btn').disabled).toBe(false);
  });
});

describe('the extension token and the MCP block', () => {
  const block = () => byTestId('settings-mcp-config').textContent;
  const blockWith = (token: string) =>
    [
      '{',
      '  "mcpServers": {',
      '    "brimel": {',
      '      "command": "npx",',
      '      "args": [',
      '        "-y",',
      '        "@pellovara/brimel-mcp"',
      '      ],',
      '      "env": {',
      `        "BRIMEL_SECRET": "${token}"`,
      '      }',
      '    }',
      '  }',
      '}',
    ].join('\n');

  test('a token generated on this visit is shown and put in the block; the next visit shows neither', async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.assign(navigator, { clipboard: { writeText } });
    const tokens = ['0123456789abcdef0123456789abcdef', 'fedcba9876543210fedcba9876543210'];
    const { bridge } = await renderSettings({}, { rotate_extension_secret: () => tokens[bridge.callsOf('rotate_extension_secret').length - 1] });
    expect(block()).toBe(blockWith('<token extension ci-dessus>'));

    for (const token of tokens) {
      fireEvent.click(button('settings-extension-rotate'));
      await settle();
      expect(byTestId('settings-extension-token').textContent).toBe(token);
      expect(block()).toBe(blockWith(token));
      expect(button('settings-extension-rotate').textContent).toBe('Regenerer');
    }
    expect(toasts()).toStrictEqual([
      ['Token extension regenere', 'success'],
      ['Token extension regenere', 'success'],
    ]);

    fireEvent.click(screen.getByTitle('Copy token'));
    fireEvent.click(button('settings-mcp-copy'));
    expect(writeText.mock.calls).toStrictEqual([[tokens[1]], [blockWith(tokens[1])]]);
    expect(toasts().slice(-1)[0]).toStrictEqual(['Config MCP copiee', 'success']);

    cleanup();
    await renderSettings({ extension_secret: MARKER });
    expect(screen.queryByTestId('settings-extension-token')).toBeNull();
    expect(byTestId('settings-extension-state').textContent).toBe('Token configure');
    expect(block()).toBe(blockWith('<token extension ci-dessus>'));
  });

  test('a failed generation shows its text and changes nothing', async () => {
    await renderSettings({}, { rotate_extension_secret: fail('Secrets store is not open') });
    fireEvent.click(button('settings-extension-rotate'));
    await settle();
    expect(toasts()).toStrictEqual([['Secrets store is not open', 'error']]);
    expect(byTestId('settings-extension-state').textContent).toBe('Non genere');
  });
});

test('the page can be shown without the shell callback', async () => {
  render(<SettingsPage />);
  await settle();
  fireEvent.click(byTestId('settings-auto-paste'));
  expect(switchOn('settings-auto-paste')).toBe(false);
});
