// The automations page in the real web view of the program in test mode: a rule made through the
// page's form, its project chosen by name, acts on a text copied in another program, a webhook
// added on the page receives the next copy, and the journal shows that delivery once "Actualiser"
// reads it again.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { By, until } from 'selenium-webdriver';

import { startLocalServer } from '../lib/local_server.mjs';
import { byTestId, copyWithXclip, kWaitMs, startSession, waitFor } from '../lib/session.mjs';
import { copyInAnotherProgram } from '../lib/zenity.mjs';

const kTestTimeout = { timeout: 240000 };

describe('the automations page in the web view', kTestTimeout, () => {
  let session;
  let driver;
  let window;
  let receiver;
  let project;

  const textOf = (element) => driver.executeScript('return arguments[0].innerText', element);
  const clips = () => session.call('get_clips', { projectId: null, limit: 500 });
  const subtitle = async () => textOf(await session.find('tab-subtitle'));
  const waitForSubtitle = (text) =>
    waitFor(async () => (await subtitle()) === text, { what: `the subtitle "${text}"` });

  async function openTab(label, testId) {
    await (await session.find(By.xpath(`//*[@role="tab"][normalize-space()="${label}"]`))).click();
    return session.find(testId);
  }

  // Copies `text` in another program in front and answers the clip it becomes.
  const copyFromElsewhere = (text) =>
    copyInAnotherProgram(session, window, () => copyWithXclip(text), async () => (await clips()).find((c) => c.content === text));

  before(async () => {
    receiver = await startLocalServer((req, res) => res.writeHead(req.method === 'POST' ? 204 : 405).end());
    session = await startSession('automations-page', { skipOnboarding: true });
    driver = session.driver;
    window = await session.mainWindow();
    await session.call('dev_reset_test_db');
    // Made before the page loads, so that the page's project list holds them.
    await session.call('create_project', { name: 'Clients', color: '#10b981' });
    project = await session.call('create_project', { name: 'Comptabilite', color: '#f59e0b' });
    await session.openPage('automations');
  });
  after(async () => {
    receiver?.close();
    await session?.quit();
  });

  test('a rule made in the form puts a copied text into the project chosen by its name', async () => {
    await session.find('triggers-tab');
    await waitForSubtitle('0 regles active');
    await (await session.find(By.xpath('//button[normalize-space()="Creer le premier trigger"]'))).click();

    const form = await session.find('trigger-form');
    await (await session.find('trigger-name')).sendKeys('  Factures  ');
    await (await session.find('trigger-pattern')).sendKeys('(');
    const projects = await session.find('trigger-value');
    const names = (await session.call('get_projects')).map((p) => p.name);
    assert.ok(names.includes('Clients') && names.includes('Comptabilite'), `the projects: ${names}`);
    assert.deepEqual(await driver.executeScript('return [...arguments[0].options].map((o) => o.text)', projects), [
      'Choisir un projet',
      ...names,
    ]);
    await (await projects.findElement(By.xpath('./option[normalize-space()="Comptabilite"]'))).click();
    await waitFor(async () => (await projects.getAttribute('value')) === project.id, { what: 'the project to be chosen' });
    await (await session.find('trigger-submit')).click();
    const banner = await session.find('trigger-form-error');
    await waitFor(async () => (await textOf(banner)).startsWith('Invalid regex: '), { what: 'the engine refusing "("' });
    await session.screenshot('trigger-form-error');
    assert.deepEqual(await session.call('get_rules'), []);

    const pattern = await session.find('trigger-pattern');
    await pattern.clear();
    await pattern.sendKeys('facture-\\d+');
    await (await session.find('trigger-submit')).click();
    await driver.wait(until.stalenessOf(form), kWaitMs);
    await waitForSubtitle('1 regle active (1 active)');
    const [rule] = await session.call('get_rules');
    assert.deepEqual(
      { name: rule.name, pattern: rule.pattern, action_type: rule.action_type, action_value: rule.action_value, is_active: rule.is_active },
      { name: 'Factures', pattern: 'facture-\\d+', action_type: 'project', action_value: project.id, is_active: true },
    );
    const card = await session.find(`rule-card-${rule.id}`);
    assert.match(await textOf(card), /Factures\s+Projet[\s\S]*facture-\\d\+\s+Comptabilite/);

    const clip = await copyFromElsewhere('A regler : facture-2041 avant vendredi');
    await waitFor(
      async () => (await clips()).find((c) => c.id === clip.id)?.project_id === project.id,
      { what: 'the rule to put the clip into its project' },
    );
    await session.screenshot('triggers');
  });

  test('a webhook added on the page receives a copied text, and "Actualiser" shows it delivered', async () => {
    await openTab('Webhooks', 'webhooks-tab');
    await waitForSubtitle('0 webhooks');
    await (await session.find('webhook-name')).sendKeys('Recepteur');
    await (await session.find('webhook-url')).sendKeys(`${receiver.url}/hook`);
    await (await session.find('webhook-submit')).click();
    await waitForSubtitle('1 webhook');
    const [webhook] = await session.call('get_webhooks');
    assert.equal(webhook.url, `${receiver.url}/hook`);
    assert.equal(webhook.project_id, null);
    assert.deepEqual(webhook.content_types, []);
    await session.find(`webhook-card-${webhook.id}`);
    await session.screenshot('webhooks');

    const deliveries = await openTab('Livraisons', 'deliveries-tab');
    await waitForSubtitle('0 en attente, 0 en DLQ, 0 livrees');
    assert.match(await textOf(deliveries), /Aucune livraison enregistree\./);

    const text = 'Compte rendu de la reunion du jeudi';
    const clip = await copyFromElsewhere(text);
    await waitFor(() => receiver.requests.some((r) => r.url === '/hook' && JSON.parse(r.body).clip_id === clip.id), {
      what: 'the receiver to get the clip',
    });
    await waitFor(async () => (await session.call('get_webhook_delivery_stats')).delivered === 1, {
      what: 'the journal to record the delivery',
    });
    // Nothing on the tab changes by itself.
    assert.equal(await subtitle(), '0 en attente, 0 en DLQ, 0 livrees');

    await (await session.find('deliveries-refresh')).click();
    const card = await session.find(By.css('[data-testid^="delivery-card-"][data-status="delivered"]'));
    await waitForSubtitle('0 en attente, 0 en DLQ, 1 livrees');
    const shown = await textOf(card);
    for (const part of ['Livre', 'tentative 1/5', 'HTTP 204', `${receiver.url}/hook`, `clip: ${clip.id.slice(0, 8)}...`]) {
      assert.ok(shown.includes(part), `the card shows ${part}: ${shown}`);
    }
    assert.match(shown, /il y a moins d.une minute/);
    assert.equal((await card.findElements(byTestId('retry-button'))).length, 0);
    assert.match(await textOf(await session.find('delivery-counters')), /0 pending\s+1 delivered\s+0 dead/);
    await session.screenshot('deliveries');
  });
});
