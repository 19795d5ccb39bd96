import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { deferred } from '../../test/deferred';
import { SYNC_KEY_REFUSED } from './syncKey';
import { button, fail, input, MARKER, renderSettings, settle, toasts } from './testSupport';
import { answerConfirms } from '../../test/confirm';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const A_KEY = btoa(String.fromCharCode(...Array.from({ length: 32 }, (_, i) => i * 7)));
const A_DISCORD_URL = 'https://discord.com/api/webhooks/123/abc-DEF';

// Every sensitive row: its field, its setting key, the subject of its toasts and a value it takes.
const ROWS: [string, string, string, string][] = [
  ['settings-claude-key', 'claude_api_key', 'Claude API key', A_KEY],
  ['settings-notion-key', 'notion_api_key', 'Notion API key', A_KEY],
  ['settings-discord-webhook', 'discord_webhook_url', 'Discord webhook', A_DISCORD_URL],
  ['settings-supabase-anon-key', 'supabase_anon_key', 'Supabase Anon Key', A_KEY],
  ['settings-sync-key', 'sync_encryption_key', 'Cle de chiffrement', A_KEY],
];
const configured = (id: string) => screen.queryByTestId(`${id}-configured`) !== null;
const removable = (id: string) => screen.queryByTestId(`${id}-remove`) !== null;
const type = (id: string, value: string) => fireEvent.change(input(id), { target: { value } });

describe.each(ROWS)('%s', (id, key, label, value) => {
  test('a stored value shows an empty masked field, "Configure" and the remove button', async () => {
    await renderSettings({ [key]: MARKER });
    expect([input(id).value, input(id).type, configured(id), removable(id)]).toStrictEqual(['', 'password', true, true]);
    fireEvent.click(button(`${id}-reveal`));
    expect([input(id).value, input(id).type]).toStrictEqual(['', 'text']);
    fireEvent.click(button(`${id}-reveal`));
    expect(input(id).type).toBe('password');
  });

  test('nothing stored: no "Configure", and "Save" is disabled, and drawn grey, while the field is empty', async () => {
    const { bridge } = await renderSettings();
    expect([configured(id), removable(id), button(`${id}-save`).disabled]).toStrictEqual([false, false, true]);
    // A paler blue passed for an active button: the disabled one takes the grey ground and muted text.
    expect([...button(`${id}-save`).classList]).toEqual(expect.arrayContaining(['disabled:bg-surface-elevated', 'disabled:text-text-muted']));
    type(id, 'x');
    expect(button(`${id}-save`).disabled).toBe(false);
    type(id, '');
    fireEvent.click(button(`${id}-save`));
    await settle();
    expect(bridge.callsOf('set_setting')).toStrictEqual([]);
  });

  test('a new value is sent as typed and the row counts as configured', async () => {
    const { bridge } = await renderSettings({ [key]: MARKER });
    type(id, value);
    fireEvent.click(button(`${id}-save`));
    await settle();
    expect(bridge.callsOf('set_setting')).toStrictEqual([{ key, value }]);
    expect(toasts()).toStrictEqual([[`${label} sauvegarde`, 'success']]);
    expect(configured(id)).toBe(true);
    // Only the sync key stays, so that it can be copied to the other machines.
    expect(input(id).value).toBe(key === 'sync_encryption_key' ? value : '');
  });

  test.each<[string, boolean, boolean, [string, string][]]>([
    ['declined', false, true, []],
    ['accepted', true, false, [[`${label} supprime`, 'success']]],
    ['accepted but failing', true, true, [['Secrets store is not open', 'error']]],
  ])('removing the stored value, %s', async (how, yes, stillConfigured, messages) => {
    const ask = answerConfirms(yes);
    const { bridge } = await renderSettings(
      { [key]: MARKER },
      how.includes('failing') ? { set_setting: fail('Secrets store is not open') } : {},
    );
    fireEvent.click(button(`${id}-remove`));
    await settle();
    expect(ask).toHaveLength(1);
    expect(ask[0]).toMatch(/^Supprimer .+ \?/);
    expect(bridge.callsOf('set_setting')).toStrictEqual(yes ? [{ key, value: '' }] : []);
    expect([configured(id), removable(id)]).toStrictEqual([stillConfigured, stillConfigured]);
    expect(toasts()).toStrictEqual(messages);
  });
});

test('a failed save keeps the typed value and the row as it was', async () => {
  await renderSettings({}, { set_setting: fail('Secrets store is not open') });
  type('settings-claude-key', 'sk-ant-typed');
  fireEvent.click(button('settings-claude-key-save'));
  await settle();
  expect(toasts()).toStrictEqual([['Secrets store is not open', 'error']]);
  expect([input('settings-claude-key').value, configured('settings-claude-key')]).toStrictEqual(['sk-ant-typed', false]);
});

describe('the sync encryption key', () => {
  const id = 'settings-sync-key';
  let writeText: ReturnType<typeof vi.fn>;
  const copy = () => fireEvent.click(button(`${id}-copy`));

  async function render(stored: Record<string, string> = {}, answers = {}) {
    writeText = vi.fn(() => Promise.resolve());
    Object.assign(navigator, { clipboard: { writeText } });
    return renderSettings(stored, answers);
  }

  test('a stored key is never shown nor copied', async () => {
    await render({ sync_encryption_key: MARKER });
    expect(input(id).value).toBe('');
    fireEvent.click(button(`${id}-reveal`));
    expect(input(id).value).toBe('');
    expect(button(`${id}-copy`).disabled).toBe(true);
    copy();
    expect(writeText).not.toHaveBeenCalled();
  });

  test('a generated key fills the field and is the one copied; generating again replaces it', async () => {
    const keys = [A_KEY, btoa('b'.repeat(32))];
    const { bridge } = await render({}, { sync_generate_key: () => keys[bridge.callsOf('sync_generate_key').length - 1] });
    for (const key of keys) {
      fireEvent.click(button(`${id}-generate`));
      await settle();
      expect(input(id).value).toBe(key);
    }
    copy();
    expect(writeText.mock.calls).toStrictEqual([[keys[1]]]);
    expect(configured(id)).toBe(true);
    expect(bridge.callsOf('set_setting')).toStrictEqual([]);
    expect(toasts()).toStrictEqual([
      ['Cle de chiffrement generee', 'success'],
      ['Cle de chiffrement generee', 'success'],
    ]);
  });

  test('a failed generation says only "Erreur generation cle"', async () => {
    const answer = deferred();
    await render({}, { sync_generate_key: () => answer.promise });
    fireEvent.click(button(`${id}-generate`));
    await act(async () => answer.reject('Secrets store is not open'));
    expect(toasts()).toStrictEqual([['Erreur generation cle', 'error']]);
    expect([input(id).value, configured(id)]).toStrictEqual(['', false]);
  });

  test('a typed key can be copied before it is saved', async () => {
    await render();
    type(id, 'typed by hand');
    copy();
    expect(writeText.mock.calls).toStrictEqual([['typed by hand']]);
  });

  const bytes = (n: number) => btoa('k'.repeat(n));
  test.each<[string, string]>([
    ['31 bytes', bytes(31)],
    ['33 bytes', bytes(33)],
    ['no padding', A_KEY.slice(0, -1)],
    ['URL-safe alphabet', A_KEY.replace(/[+/]/g, '-').replace(/^./, '-')],
    ['a space after it', `${A_KEY} `],
    ['not Base64', 'correct horse battery staple'],
    ['the marker', MARKER],
  ])('a typed key of %s is refused and nothing is sent', async (_, typed) => {
    const { bridge } = await render({ sync_encryption_key: MARKER });
    type(id, typed);
    fireEvent.click(button(`${id}-save`));
    await settle();
    expect(bridge.callsOf('set_setting')).toStrictEqual([]);
    expect(toasts()).toStrictEqual([[SYNC_KEY_REFUSED, 'error']]);
    expect(input(id).value).toBe(typed);
  });
});

test.each(['http://discord.com/api/webhooks/1/a', 'discord.com/api/webhooks/1/a', 'https://', 'ftp://discord.com/x', 'pas une url'])(
  'the Discord webhook %j is refused in French and nothing is stored',
  async (typed) => {
    const { bridge } = await renderSettings();
    type('settings-discord-webhook', typed);
    fireEvent.click(button('settings-discord-webhook-save'));
    await settle();
    expect(bridge.callsOf('set_setting')).toStrictEqual([]);
    expect(toasts()).toStrictEqual([
      ['Adresse refusee : entrez une adresse https:// complete, avec son hote (ex: https://discord.com/api/webhooks/...).', 'error'],
    ]);
    expect([input('settings-discord-webhook').value, configured('settings-discord-webhook')]).toStrictEqual([typed, false]);
  },
);
