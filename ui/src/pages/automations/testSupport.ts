// Records and a fake bridge for the automations page's tests: each command answers from a table
// that a test fills; an answer may be a promise the test settles later.
import type { DeliveryStats, Rule, Webhook, WebhookDelivery } from '../../api/types';
import { installFakeBridge, type FakeBridge } from '../../test/fakeBridge';

export function makeRule(id: string, over: Partial<Rule> = {}): Rule {
  return { id, name: `rule ${id}`, pattern: 'x+', action_type: 'project', action_value: 'inbox', is_active: true, ...over };
}

export function makeWebhook(id: string, over: Partial<Webhook> = {}): Webhook {
  return { id, name: `hook ${id}`, url: `http://127.0.0.1/${id}`, project_id: null, content_types: [], is_active: true, created_at: 0, ...over };
}

export function makeDelivery(id: string, over: Partial<WebhookDelivery> = {}): WebhookDelivery {
  return {
    id,
    webhookId: 'w1',
    clipId: null,
    url: `http://127.0.0.1/${id}`,
    status: 'delivered',
    attempt: 1,
    maxAttempts: 5,
    statusCode: 204,
    errorMessage: null,
    nextRetryAt: null,
    createdAt: Date.now(),
    updatedAt: Date.now(),
    ...over,
  };
}

export const stats = (pending: number, delivered: number, dead: number): DeliveryStats => ({ pending, delivered, dead });

/** Answers by command name; a command missing from the table answers null. */
export type Answers = Record<string, (args: Record<string, unknown>) => unknown>;

export function installAnswers(answers: Answers): FakeBridge {
  return installFakeBridge((name, args) => (answers[name] ? answers[name](args) : null));
}

/** A failing command, as the bridge rejects: with the handler's plain error text. */
export const fail = (text: string) => () => Promise.reject(text);
