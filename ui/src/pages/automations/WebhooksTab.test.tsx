import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { Webhook } from '../../api/types';
import { deferred } from '../../test/deferred';
import type { FakeBridge } from '../../test/fakeBridge';
import { fail, installAnswers, makeWebhook, type Answers } from './testSupport';
import { WebhooksTab } from './WebhooksTab';
import { answerConfirms } from '../../test/confirm';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

let bridge: FakeBridge;

async function renderTab(webhooks: Webhook[], answers: Answers = {}) {
  bridge = installAnswers({ get_webhooks: () => webhooks, ...answers });
  render(<WebhooksTab />);
  await act(async () => undefined);
}

const subtitle = () => screen.getByTestId('tab-subtitle').textContent;
const card = (id: string) => screen.getByTestId(`webhook-card-${id}`);
const cardIds = () => screen.queryAllByTestId(/^webhook-card-/).map((c) => c.dataset.testid!.slice('webhook-card-'.length));
const input = (name: 'name' | 'url') => screen.getByTestId(`webhook-${name}`) as HTMLInputElement;
const type = (name: 'name' | 'url', value: string) => fireEvent.change(input(name), { target: { value } });
const addButton = () => screen.getByTestId('webhook-submit') as HTMLButtonElement;

describe('the webhook list', () => {
  test.each<[Webhook[], string]>([
    [[], '0 webhooks'],
    [[makeWebhook('a')], '1 webhook'],
    [[makeWebhook('a'), makeWebhook('b')], '2 webhooks'],
  ])('%j: %s', async (webhooks, text) => {
    await renderTab(webhooks);
    expect(subtitle()).toBe(text);
    expect(cardIds()).toStrictEqual(webhooks.map((w) => w.id));
    expect(screen.queryByText('Aucun webhook configure.') !== null).toBe(webhooks.length === 0);
    expect(screen.getByText('Ajouter un webhook')).toBeTruthy();
  });

  test('a switch changes the card only after toggle_webhook has succeeded', async () => {
    const answer = deferred();
    await renderTab([makeWebhook('a', { is_active: false })], { toggle_webhook: () => answer.promise });
    fireEvent.click(within(card('a')).getByRole('switch'));
    expect(bridge.callsOf('toggle_webhook')).toStrictEqual([{ id: 'a', active: true }]);
    expect(card('a').dataset.active).toBe('false');
    await act(async () => answer.resolve(null));
    expect(card('a').dataset.active).toBe('true');
  });

  test.each<[string, boolean, Answers, string[]]>([
    ['declined', false, {}, ['a', 'b']],
    ['accepted', true, {}, ['b']],
    ['accepted but failing', true, { delete_webhook: fail('database is locked') }, ['a', 'b']],
  ])('deleting, %s', async (_, yes, answers, left) => {
    const ask = answerConfirms(yes);
    await renderTab([makeWebhook('a'), makeWebhook('b')], answers);
    fireEvent.click(within(card('a')).getByTestId('delete-button'));
    await act(async () => undefined);
    expect(ask).toStrictEqual(['Supprimer ce webhook ?']);
    expect(bridge.callsOf('delete_webhook')).toStrictEqual(yes ? [{ id: 'a' }] : []);
    expect(cardIds()).toStrictEqual(left);
  });
});

describe('adding a webhook', () => {
  test.each<[string, string]>([
    ['', 'http://127.0.0.1/hook'],
    ['   ', 'http://127.0.0.1/hook'],
    ['Receiver', ''],
    ['Receiver', '   '],
  ])('name %j and URL %j: the button stays disabled and Enter sends nothing', async (name, url) => {
    await renderTab([]);
    type('name', name);
    type('url', url);
    expect(addButton().disabled).toBe(true);
    fireEvent.submit(input('url').form!);
    await act(async () => undefined);
    expect(bridge.callsOf('create_webhook')).toStrictEqual([]);
  });

  test('sends the trimmed texts with no project and no content types, appends the answer and empties the fields', async () => {
    const save = deferred<Webhook>();
    await renderTab([makeWebhook('old')], { create_webhook: () => save.promise });
    type('name', '  Receiver ');
    type('url', ' https://hooks.example/in ');
    fireEvent.click(addButton());
    expect(addButton().disabled).toBe(true);
    // Enter while the creation runs stores nothing more.
    fireEvent.submit(input('url').form!);
    expect(bridge.callsOf('create_webhook')).toStrictEqual([
      { name: 'Receiver', url: 'https://hooks.example/in', projectId: null, contentTypes: [] },
    ]);
    await act(async () => save.resolve(makeWebhook('new', { name: 'Receiver' })));
    expect(cardIds()).toStrictEqual(['old', 'new']);
    expect([input('name').value, input('url').value]).toStrictEqual(['', '']);
    expect(subtitle()).toBe('2 webhooks');
  });

  test.each(['ftp://files.example/in', 'pas une url', 'javascript:alert(1)', 'http://', 'https:///path', 'http:hooks.example', 'https://a b.example', 'file:///etc/passwd', 'mailto:a@b.example'])(
    'the address %j is refused in French and nothing is sent',
    async (url) => {
      await renderTab([], { create_webhook: () => makeWebhook('new') });
      type('name', 'Receiver');
      type('url', url);
      fireEvent.click(addButton());
      await act(async () => undefined);
      expect(bridge.callsOf('create_webhook')).toStrictEqual([]);
      expect(screen.getByTestId('webhook-add-error').textContent).toBe(
        'Adresse refusee : entrez une adresse http:// ou https:// complete, avec son hote (ex: https://exemple.com/hook).',
      );
      expect([input('name').value, input('url').value]).toStrictEqual(['Receiver', url]);

      // A good address then goes, and the refusal leaves.
      type('url', 'http://127.0.0.1:8080/hook');
      fireEvent.click(addButton());
      await act(async () => undefined);
      expect(bridge.callsOf('create_webhook')).toHaveLength(1);
      expect(screen.queryByTestId('webhook-add-error')).toBeNull();
    },
  );

  test('a failed creation keeps the fields and lets the user try again', async () => {
    await renderTab([], { create_webhook: fail('database is locked') });
    type('name', 'Receiver');
    type('url', 'http://127.0.0.1/hook');
    fireEvent.click(addButton());
    await act(async () => undefined);
    expect([input('name').value, input('url').value]).toStrictEqual(['Receiver', 'http://127.0.0.1/hook']);
    expect(addButton().disabled).toBe(false);
    expect(cardIds()).toStrictEqual([]);
  });
});
