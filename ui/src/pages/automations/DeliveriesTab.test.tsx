import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { DeliveryStats, WebhookDelivery } from '../../api/types';
import { deferred } from '../../test/deferred';
import type { FakeBridge } from '../../test/fakeBridge';
import { DeliveriesTab } from './DeliveriesTab';
import { fail, installAnswers, makeDelivery, stats, type Answers } from './testSupport';
import { answerConfirms } from '../../test/confirm';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

let bridge: FakeBridge;
let journal: { entries: WebhookDelivery[]; counts: DeliveryStats };

async function renderTab(entries: WebhookDelivery[], counts: DeliveryStats, answers: Answers = {}) {
  journal = { entries, counts };
  bridge = installAnswers({
    get_webhook_deliveries: () => journal.entries,
    get_webhook_delivery_stats: () => journal.counts,
    ...answers,
  });
  render(<DeliveriesTab />);
  await act(async () => undefined);
}

const subtitle = () => screen.getByTestId('tab-subtitle').textContent;
const counters = () => screen.queryByTestId('delivery-counters')?.textContent ?? null;
const card = (id: string) => screen.getByTestId(`delivery-card-${id}`);
const cardIds = () => screen.queryAllByTestId(/^delivery-card-/).map((c) => c.dataset.testid!.slice('delivery-card-'.length));
const loads = () => bridge.callsOf('get_webhook_deliveries').length;
const refresh = () => screen.getByTestId('deliveries-refresh') as HTMLButtonElement;
const retryButton = (id: string) => within(card(id)).queryByTestId('retry-button') as HTMLButtonElement | null;

describe('the journal', () => {
  test('lists the 50 answered entries while the subtitle and counters count the whole journal', async () => {
    const entries = Array.from({ length: 50 }, (_, i) => makeDelivery(`d${i}`));
    await renderTab(entries, stats(3, 120, 1));
    expect(bridge.callsOf('get_webhook_deliveries')).toStrictEqual([{ limit: 50 }]);
    expect(bridge.callsOf('get_webhook_delivery_stats')).toStrictEqual([{}]);
    expect(cardIds()).toHaveLength(50);
    expect(subtitle()).toBe('3 en attente, 1 en DLQ, 120 livrees');
    expect(counters()).toBe('3 pending120 delivered1 dead');
  });

  test('until a load succeeds only the list is counted; a later failed load keeps the last good one', async () => {
    const answer = deferred<DeliveryStats>();
    await renderTab([], stats(0, 0, 0), { get_webhook_delivery_stats: () => answer.promise });
    expect(subtitle()).toBe('Chargement...');
    expect(refresh().disabled).toBe(true);
    expect(counters()).toBeNull();
    await act(async () => answer.reject('database is locked'));
    expect(subtitle()).toBe('0 entrees');
    expect(counters()).toBeNull();
    expect(screen.getByText('Aucune livraison enregistree.')).toBeTruthy();

    bridge = installAnswers({ get_webhook_deliveries: () => [makeDelivery('a')], get_webhook_delivery_stats: () => stats(0, 1, 0) });
    fireEvent.click(refresh());
    await act(async () => undefined);
    expect(cardIds()).toStrictEqual(['a']);
    expect(subtitle()).toBe('0 en attente, 0 en DLQ, 1 livrees');

    bridge = installAnswers({ get_webhook_deliveries: () => [], get_webhook_delivery_stats: fail('database is locked') });
    fireEvent.click(refresh());
    await act(async () => undefined);
    expect(cardIds()).toStrictEqual(['a']);
    expect(subtitle()).toBe('0 en attente, 0 en DLQ, 1 livrees');
    expect(counters()).toBe('0 pending1 delivered0 dead');
    expect(refresh().disabled).toBe(false);
  });

  test('a load that answers after a newer one does not replace it', async () => {
    const retried = deferred<boolean>();
    const stale = deferred<WebhookDelivery[]>();
    await renderTab([makeDelivery('a', { status: 'dead' })], stats(0, 0, 1), { retry_webhook_delivery: () => retried.promise });
    fireEvent.click(retryButton('a')!);
    bridge = installAnswers({
      get_webhook_deliveries: () => stale.promise,
      get_webhook_delivery_stats: () => stats(0, 0, 1),
      retry_webhook_delivery: () => retried.promise,
    });
    fireEvent.click(refresh());
    journal = { entries: [makeDelivery('a', { status: 'pending', attempt: 0 })], counts: stats(1, 0, 0) };
    bridge = installAnswers({ get_webhook_deliveries: () => journal.entries, get_webhook_delivery_stats: () => journal.counts });
    await act(async () => retried.resolve(true));
    await act(async () => stale.resolve([makeDelivery('a', { status: 'dead' })]));
    expect(card('a').dataset.status).toBe('pending');
    expect(subtitle()).toBe('1 en attente, 0 en DLQ, 0 livrees');
  });
});

describe('an entry', () => {
  test.each<[string, Partial<WebhookDelivery>, string[], string[], boolean]>([
    ['delivered', { status: 'delivered', statusCode: 204 }, ['Livre', 'tentative 1/5', 'HTTP 204'], [], false],
    [
      'pending, never answered',
      { status: 'pending', attempt: 0, statusCode: null, errorMessage: '', clipId: '' },
      ['En attente', 'tentative 0/5'],
      ['HTTP', 'clip:'],
      true,
    ],
    [
      'dead',
      { status: 'dead', attempt: 5, statusCode: 500, errorMessage: 'HTTP 500 Internal Server Error', clipId: '0123456789abcdef' },
      ['Echec (DLQ)', 'tentative 5/5', 'HTTP 500', 'HTTP 500 Internal Server Error', 'clip: 01234567...'],
      [],
      true,
    ],
    ['of another status', { status: 'sending', statusCode: null }, ['sending'], ['HTTP'], false],
  ])('%s', async (_, over, shown, absent, retry) => {
    await renderTab([makeDelivery('a', over)], stats(0, 0, 0));
    const text = card('a').textContent!;
    shown.forEach((t) => expect(text).toContain(t));
    absent.forEach((t) => expect(text).not.toContain(t));
    expect(retryButton('a') !== null).toBe(retry);
    expect(within(card('a')).getByTestId('delete-button')).toBeTruthy();
  });

  test('shows its age in French', async () => {
    await renderTab([makeDelivery('a', { createdAt: Date.now() - 5 * 60_000 }), makeDelivery('b')], stats(0, 2, 0));
    expect(card('a').textContent).toContain('il y a 5 minutes');
    expect(card('b').textContent).toContain('il y a moins d’une minute');
  });

  test('a retry spins its button until the command answers, then reads the journal again', async () => {
    const answer = deferred<boolean>();
    await renderTab([makeDelivery('a', { status: 'dead' }), makeDelivery('b', { status: 'dead' })], stats(0, 0, 2), {
      retry_webhook_delivery: () => answer.promise,
    });
    fireEvent.click(retryButton('a')!);
    expect(bridge.callsOf('retry_webhook_delivery')).toStrictEqual([{ id: 'a' }]);
    expect(retryButton('a')!.disabled).toBe(true);
    expect(retryButton('a')!.querySelector('svg')!.getAttribute('class')).toContain('animate-spin');
    expect(retryButton('b')!.disabled).toBe(false);
    journal = { entries: [makeDelivery('a', { status: 'pending', attempt: 0 }), makeDelivery('b', { status: 'dead' })], counts: stats(1, 0, 1) };
    await act(async () => answer.resolve(true));
    expect(loads()).toBe(2);
    expect(card('a').textContent).toContain('En attente');
    expect(subtitle()).toBe('1 en attente, 1 en DLQ, 0 livrees');
    expect(retryButton('a')!.disabled).toBe(false);
  });

  test('a failed retry clears the busy button and does not reload', async () => {
    await renderTab([makeDelivery('a', { status: 'dead' })], stats(0, 0, 1), { retry_webhook_delivery: fail('database is locked') });
    fireEvent.click(retryButton('a')!);
    await act(async () => undefined);
    expect(retryButton('a')!.disabled).toBe(false);
    expect(loads()).toBe(1);
  });

  test.each<[string, boolean, Answers, number]>([
    ['declined', false, {}, 1],
    ['accepted', true, {}, 2],
    ['accepted but failing', true, { delete_webhook_delivery: fail('database is locked') }, 1],
  ])('deleting, %s', async (_, yes, answers, loadCount) => {
    const ask = answerConfirms(yes);
    await renderTab([makeDelivery('a')], stats(0, 1, 0), answers);
    fireEvent.click(within(card('a')).getByTestId('delete-button'));
    await act(async () => undefined);
    expect(ask).toStrictEqual(['Supprimer cette livraison du journal ?']);
    expect(bridge.callsOf('delete_webhook_delivery')).toStrictEqual(yes ? [{ id: 'a' }] : []);
    expect(loads()).toBe(loadCount);
  });
});
