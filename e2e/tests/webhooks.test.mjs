// Webhooks in the real program: a webhook made through the page's transport receives a text copied
// in another program, a rule's webhook action posts the same clip as its own delivery, and a
// secret's delivery goes with its clip, leaving no byte of the secret in the database files, and a
// webhook that redirects fails rather than having its target's answer taken for a delivery.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startLocalServer } from '../lib/local_server.mjs';
import { newToken, tracesOf } from '../lib/secret_traces.mjs';
import { copyWithXclip, sessionDatabaseFile, startSession, waitFor, waitForMapState } from '../lib/session.mjs';
import { startZenity } from '../lib/zenity.mjs';

const kTestTimeout = { timeout: 180000 };

// Answers 204 to every POST, except /moved, which redirects to /hook; keeps what arrived.
function startReceiver() {
  return startLocalServer((req, res) => {
    if (req.url === '/moved') res.writeHead(302, { Location: `http://${req.headers.host}/hook` }).end();
    else res.writeHead(req.method === 'POST' ? 204 : 405).end();
  });
}

describe('webhooks of the real program', kTestTimeout, () => {
  let session;
  let receiver;
  let source;

  before(async () => {
    receiver = await startReceiver();
    session = await startSession('webhooks', { skipOnboarding: true });
    await session.listen('clip-added');
    await session.listen('webhook-delivery-updated');
    source = await startZenity('brimel-e2e-webhook-source', ['--info', '--text=another program']);
    const window = await session.mainWindow();
    await session.call('plugin:window|hide', { label: 'main' });
    await waitForMapState(window, false);
  });
  after(async () => {
    source?.stop();
    receiver?.close();
    await session?.quit();
  });

  async function copyInAnotherProgram(text) {
    const before = (await session.events('clip-added')).length;
    await source.activate();
    const copy = copyWithXclip(text);
    try {
      return (await session.waitForEvents('clip-added', before + 1))[before];
    } finally {
      copy.stop();
    }
  }

  test('a copied text is posted to the webhook and its delivery reads delivered', async () => {
    const webhook = await session.call('create_webhook', {
      name: 'Receiver',
      url: `${receiver.url}/hook`,
      projectId: null,
      contentTypes: [],
    });
    assert.equal(webhook.is_active, true);
    assert.deepEqual(webhook.content_types, []);

    const text = 'Meeting moved to Thursday, 10:00';
    const clip = await copyInAnotherProgram(text);
    assert.equal(clip.content, text);

    const [event] = await session.waitForEvents('webhook-delivery-updated', 1);
    assert.equal(event.status, 'delivered');
    const posted = receiver.requests.filter((r) => r.url === '/hook');
    assert.equal(posted.length, 1);
    assert.equal(posted[0].method, 'POST');
    assert.equal(posted[0].headers['content-type'], 'application/json');
    const payload = JSON.parse(posted[0].body);
    assert.deepEqual(Object.keys(payload), ['clip_id', 'content', 'content_type', 'source', 'timestamp']);
    assert.equal(payload.clip_id, clip.id);
    assert.equal(payload.content, text);
    assert.equal(payload.content_type, clip.content_type);
    assert.equal(payload.source, 'brimel');
    assert.ok(Number.isInteger(payload.timestamp) && Math.abs(payload.timestamp - Date.now()) < 600000);

    const [delivery] = await session.call('get_webhook_deliveries', { limit: null });
    assert.equal(delivery.id, event.id);
    assert.equal(delivery.webhookId, webhook.id);
    assert.equal(delivery.clipId, clip.id);
    assert.equal(delivery.status, 'delivered');
    assert.equal(delivery.attempt, 1);
    assert.equal(delivery.statusCode, 204);
    assert.deepEqual(await session.call('get_webhook_delivery_stats'), { pending: 0, delivered: 1, dead: 0 });
  });

  test("a rule's webhook action posts the clip with the rule as its source", async () => {
    const [webhook] = await session.call('get_webhooks');
    await session.call('create_rule', {
      name: 'Invoices',
      pattern: 'invoice',
      actionType: 'webhook',
      actionValue: webhook.id,
    });
    const clip = await copyInAnotherProgram('Please pay invoice 2026-118');
    // The first test's delivery, then this clip's two.
    const events = (await session.waitForEvents('webhook-delivery-updated', 3)).slice(1);
    assert.deepEqual(
      events.map((e) => e.status),
      ['delivered', 'delivered'],
    );
    const payloads = await waitFor(
      () => {
        const found = receiver.requests.map((r) => JSON.parse(r.body)).filter((p) => p.clip_id === clip.id);
        return found.length === 2 ? found : null;
      },
      { what: 'both posts of the clip' },
    );
    assert.deepEqual(payloads.map((p) => p.source).sort(), ['brimel', 'rule']);
    const deliveries = (await session.call('get_webhook_deliveries', { limit: null })).filter(
      (d) => d.clipId === clip.id,
    );
    assert.equal(deliveries.length, 2);
    for (const d of deliveries) assert.equal(d.webhookId, webhook.id);
  });

  test('a secret posted to a webhook that lists secrets leaves no byte of itself once its clip is deleted', async () => {
    const webhook = await session.call('create_webhook', {
      name: 'Secrets',
      url: `${receiver.url}/secrets`,
      projectId: null,
      contentTypes: ['secret'],
    });
    const updates = (await session.events('webhook-delivery-updated')).length;
    const token = newToken();
    const clip = await copyInAnotherProgram(token);
    assert.equal(clip.is_secret, true);

    // Only this webhook admits a secret, and no rule runs on one.
    const [event] = (await session.waitForEvents('webhook-delivery-updated', updates + 1)).slice(updates);
    assert.equal(event.status, 'delivered');
    const posted = receiver.requests.filter((r) => r.url === '/secrets');
    assert.equal(posted.length, 1);
    assert.equal(JSON.parse(posted[0].body).content, token);
    const journal = async () =>
      (await session.call('get_webhook_deliveries', { limit: null })).filter((d) => d.clipId === clip.id);
    assert.deepEqual(
      (await journal()).map((d) => [d.webhookId, d.status]),
      [[webhook.id, 'delivered']],
    );
    const dbFile = sessionDatabaseFile(session);
    assert.notDeepEqual(tracesOf(token, dbFile), [], 'the check sees the stored secret');

    assert.equal(await session.call('delete_clip', { clipId: clip.id }), null);

    assert.deepEqual(await journal(), []);
    assert.deepEqual(tracesOf(token, dbFile), []);
  });

  test('a webhook that redirects is not delivered and the journal names where it pointed', async () => {
    const webhook = await session.call('create_webhook', {
      name: 'Moved',
      url: `${receiver.url}/moved`,
      projectId: null,
      contentTypes: [],
    });
    const updates = (await session.events('webhook-delivery-updated')).length;
    const clip = await copyInAnotherProgram('Moved receiver check');

    // The first webhook's delivery and this one's.
    await session.waitForEvents('webhook-delivery-updated', updates + 2);
    const [moved] = (await session.call('get_webhook_deliveries', { limit: null })).filter(
      (d) => d.clipId === clip.id && d.webhookId === webhook.id,
    );
    assert.equal(moved.status, 'pending');
    assert.equal(moved.statusCode, 302);
    assert.equal(moved.errorMessage, `HTTP 302 (redirect to ${receiver.url}/hook not followed)`);
    // The redirect target got only the first webhook's post, never a GET in place of this one
    // (the retry loop may post to /moved again meanwhile).
    assert.deepEqual(
      receiver.requests.filter((r) => r.method !== 'POST').map((r) => `${r.method} ${r.url}`),
      [],
    );
    const posted = receiver.requests.filter((r) => JSON.parse(r.body).clip_id === clip.id);
    assert.equal(posted.filter((r) => r.url === '/hook').length, 1);
    assert.ok(posted.some((r) => r.url === '/moved'));
  });
});
