// What the page refuses before it stores it, in the real web view: expiries and numbers out of
// range, addresses a post cannot reach, names without limits; and what it shows of stored data
// that it would refuse now (a rule the engine cannot run, names of 10,000 characters), and of a
// bundle imported again.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By } from 'selenium-webdriver';

import { chooseFile, holdFileChoosers } from '../lib/files.mjs';
import { startSession, waitFor } from '../lib/session.mjs';

const kTestTimeout = { timeout: 240000 };
const kToast = '[role=status]:not([id^=DndLiveRegion])';

describe('bad input in the web view', kTestTimeout, () => {
  let session;
  let driver;

  const script = (code, ...args) => driver.executeScript(code, ...args);
  const textOf = (element) => script('return arguments[0].innerText', element);
  const textOfId = async (id) => textOf(await session.find(id));
  const toasts = () => script('return window.__e2eToasts.slice()');
  const waitForToast = (message) =>
    waitFor(async () => (await toasts()).includes(message), { what: `the toast "${message}"` }).catch(async (e) => {
      throw new Error(`${e.message} (toasts: ${JSON.stringify(await toasts())})`);
    });
  const button = (text) => session.find(By.xpath(`//button[normalize-space()="${text}"]`));

  // Loads the page anew, on `page`, recording every toast from then on.
  async function open(page) {
    await session.openPage(page);
    await script(`const selector = arguments[0];
      window.__e2eToasts = [];
      new MutationObserver((changes) => {
        for (const change of changes)
          for (const node of change.addedNodes)
            if (node.nodeType === 1) for (const t of [node, ...node.querySelectorAll(selector)])
              if (t.matches(selector)) window.__e2eToasts.push(t.textContent);
      }).observe(document.body, { childList: true, subtree: true });`, kToast);
    await holdFileChoosers(driver);
  }

  async function openTab(label, testId) {
    await (await session.find(By.xpath(`//*[@role="tab"][normalize-space()="${label}"]`))).click();
    return session.find(testId);
  }

  // The box of the element, and the page's own width and height.
  const boxOf = (element) =>
    script(
      'const r = arguments[0].getBoundingClientRect(); return { left: r.left, right: r.right, width: r.width, innerWidth: window.innerWidth, innerHeight: window.innerHeight };',
      element,
    );

  before(async () => {
    session = await startSession('bad-input', { skipOnboarding: true });
    driver = session.driver;
    await session.call('dev_reset_test_db');
  });
  after(async () => {
    await session?.quit();
  });

  test('the trigger form offers only what the engine runs and refuses an expiry of 0 or -5 minutes', async () => {
    await open('automations');
    await session.find('triggers-tab');
    await (await session.find('new-trigger')).click();
    await session.find('trigger-form');
    const actions = await session.find('trigger-action');
    assert.deepEqual(await script('return [...arguments[0].options].map((o) => o.text)', actions), [
      'Assigner au projet',
      'Expirer dans X min',
      'Envoyer au webhook',
      'Envoyer sur Discord',
    ]);
    await (await session.find('trigger-name')).sendKeys('Tout de suite');
    await (await session.find('trigger-pattern')).sendKeys('.');
    await (await actions.findElement(By.xpath('./option[normalize-space()="Expirer dans X min"]'))).click();
    await waitFor(async () => (await actions.getAttribute('value')) === 'expire', { what: 'the expiry action to be chosen' });
    const value = await session.find(By.css('input[data-testid="trigger-value"]'));
    const refusal = 'Expiration : entrez un nombre entier de 1 a 525600 minutes.';
    for (const minutes of ['0', '-5', 'abc', '525601']) {
      await value.clear();
      await value.sendKeys(minutes);
      await (await session.find('trigger-submit')).click();
      const banner = await session.find('trigger-form-error');
      await waitFor(async () => (await textOf(banner)).trim() === refusal, { what: `the refusal of ${minutes} minutes` }).catch(async (e) => {
        throw new Error(`${e.message} (the banner: ${await textOf(banner)}; the value: ${await value.getAttribute('value')})`);
      });
      if (minutes === '0') await session.screenshot('trigger-expiry-refused');
    }
    assert.deepEqual(await session.call('get_rules'), []);
    await value.clear();
    await value.sendKeys('525600');
    await (await session.find('trigger-submit')).click();
    await waitFor(async () => (await driver.findElements(By.css('[data-testid="trigger-form"]'))).length === 0, { what: 'the form to close' });
    assert.deepEqual((await session.call('get_rules')).map((r) => [r.action_type, r.action_value]), [['expire', '525600']]);
  });

  test('a stored rule the engine does not run is drawn off with the reason', async () => {
    const rule = await session.call('create_rule', { name: 'Vers Notion', pattern: 'x', actionType: 'notion_page', actionValue: 'page-1' });
    assert.equal(rule.is_active, true);
    await open('automations');
    const card = await session.find(`rule-card-${rule.id}`);
    await waitFor(async () => (await textOf(card)).includes("Inactif : Brimel n'execute pas l'action \"notion_page\"."), {
      what: 'the reason on the card',
    });
    assert.equal(await card.getAttribute('data-active'), 'false');
    const toggle = await card.findElement(By.css('[role="switch"]'));
    assert.deepEqual([await toggle.getAttribute('aria-checked'), await toggle.isEnabled()], ['false', false]);
    // The rules before it are on and run: all but this one count as active.
    const n = (await session.call('get_rules')).length;
    const k = n - 1;
    const on = k >= 1 ? ` (${k} active${k > 1 ? 's' : ''})` : '';
    assert.equal(await textOfId('tab-subtitle'), `${n} regle${n === 1 ? '' : 's'} active${on}`);
    await session.screenshot('rule-not-run');
  });

  test('a webhook address that is not http or https with a host is refused in French', async () => {
    await open('automations');
    await openTab('Webhooks', 'webhooks-tab');
    await (await session.find('webhook-name')).sendKeys('Recepteur');
    const url = await session.find('webhook-url');
    for (const typed of ['ftp://files.example/in', 'pas une url', 'javascript:alert(1)', 'http://', 'file:///etc/passwd']) {
      await url.clear();
      await url.sendKeys(typed);
      await (await session.find('webhook-submit')).click();
      await waitFor(async () => (await driver.findElements(By.css('[data-testid="webhook-add-error"]'))).length === 1, {
        what: `the refusal of ${typed}`,
      });
      if (typed === 'ftp://files.example/in') await session.screenshot('webhook-url-refused');
    }
    assert.match(await textOfId('webhook-add-error'), /^Adresse refusee : entrez une adresse http:\/\/ ou https:\/\/ complete/);
    assert.deepEqual(await session.call('get_webhooks'), []);
  });

  test('number settings out of their range, and a Discord webhook over http, are refused without a success', async () => {
    await open('settings');
    await waitFor(async () => (await textOfId('settings-version')) === '1.5.1', { what: 'the settings to load' });
    const before = await session.call('get_setting', { key: 'vault_timeout_minutes' });
    const timeout = await session.find('settings-vault-timeout');
    await script('arguments[0].scrollIntoView({ block: "center" })', timeout);
    for (const typed of ['-5', '99999', '2.5', '']) {
      await timeout.clear();
      if (typed !== '') await timeout.sendKeys(typed);
      await (await session.find('settings-vault-timeout-save')).click();
      await waitForToast('Auto-lock timeout : entrez un nombre entier de 0 a 1440 minutes.');
      await script('window.__e2eToasts.length = 0');
      if (typed === '-5') await session.screenshot('vault-timeout-refused');
    }
    const polling = await session.find('settings-polling-interval');
    await polling.clear();
    await polling.sendKeys('1');
    await (await session.find('settings-polling-interval-save')).click();
    await waitForToast('Polling interval : entrez un nombre entier de 100 a 5000 ms.');

    const discord = await session.find('settings-discord-webhook');
    await script('arguments[0].scrollIntoView({ block: "center" })', discord);
    await discord.sendKeys('http://discord.com/api/webhooks/1/a');
    await (await session.find('settings-discord-webhook-save')).click();
    await waitForToast('Adresse refusee : entrez une adresse https:// complete, avec son hote (ex: https://discord.com/api/webhooks/...).');
    await session.screenshot('discord-url-refused');

    const all = await toasts();
    assert.ok(!all.some((t) => t.endsWith(' sauvegarde')), `no success: ${JSON.stringify(all)}`);
    assert.equal(await session.call('get_setting', { key: 'vault_timeout_minutes' }), before);
    assert.equal(await session.call('get_setting', { key: 'polling_interval_ms' }), '500');
    assert.ok(!(await session.call('get_setting', { key: 'discord_webhook_url' })), 'no Discord webhook stored');
  });

  test('a bundle imported three times with "Ignorer les doublons" leaves each snippet once and says so', async () => {
    const snippets = [
      { title: 'Signature', content: 'Bien cordialement', shortcut: null },
      { title: 'Adresse', content: '1 rue des Lilas', shortcut: null },
      { title: 'Merci', content: 'Merci beaucoup', shortcut: 'merci' },
    ];
    for (const s of snippets) await session.call('create_vault_item', { ...s, folder: 'General', itemType: 'snippet' });
    const exported = await session.call('export_brimel_bundle', {
      includeProjects: false,
      includeVault: true,
      includeRules: false,
      includeWebhooks: false,
      password: null,
    });
    const file = path.join(session.sandbox.tmp, 'snippets.brimel');
    fs.writeFileSync(file, Buffer.from(exported.dataBase64, 'base64'));

    await open('settings');
    for (let run = 1; run <= 3; run++) {
      // Toasts of the run before stand at the bottom right: the button is brought to the middle.
      const importButton = await session.find('settings-bundle-import');
      await script('arguments[0].scrollIntoView({ block: "center" })', importButton);
      await importButton.click();
      await session.find('bundle-dialog');
      await (await session.find('bundle-action')).click();
      await chooseFile(driver, file);
      const report = await session.find('bundle-report');
      await waitFor(async () => /Snippets: /.test(await textOf(report)), { what: 'the report' });
      const lines = (await textOf(report)).split('\n');
      assert.ok(lines.includes('Projets: 0 | Snippets: 0'), lines.join(' / '));
      assert.ok(lines.includes('3 snippets ignores (deja presents, ou leur raccourci est pris)'), lines.join(' / '));
      if (run === 3) await session.screenshot('bundle-snippets-skipped');
      await (await session.find('bundle-dialog-close')).click();
    }
    const stored = await session.call('get_vault_items', { folder: 'General' });
    assert.deepEqual(stored.map((s) => s.title).sort(), ['Adresse', 'Merci', 'Signature']);
  });

  test('names of 10,000 and tags of 200 characters are cut in the menus and the detail; new ones are refused', async () => {
    const longName = `Projet ${'tres long '.repeat(1000)}`;
    const project = await session.call('create_project', { name: longName, color: '#ec4899' });
    const filed = await session.call('dev_seed_test_clip', { content: 'Une note classee' });
    await session.call('assign_clip_to_project', { clipId: filed.id, projectId: project.id });
    const clip = await session.call('dev_seed_test_clip', { content: 'Une note a classer' });
    const longTag = 'etiquette-'.repeat(20);
    await session.call('update_clip_tags', { clipId: clip.id, tags: [longTag] });
    await open('history');

    const filedBadge = await session.find(By.css(`[data-testid="clip-card-${filed.id}"] [data-testid="badge-project"]`));
    assert.ok((await boxOf(filedBadge)).width <= 121, 'the badge is cut');

    const card = await session.find(`clip-card-${clip.id}`);
    await card.click();
    const detail = await session.find('clip-detail');
    await waitFor(async () => (await textOf(detail)).includes('Une note a classer'), { what: 'the detail' });
    const panel = await boxOf(detail);
    const tag = await session.find('detail-tag');
    const tagBox = await boxOf(tag);
    assert.ok(tagBox.right <= panel.right + 1, `the tag ends in the detail: ${JSON.stringify([tagBox, panel])}`);
    assert.equal(await tag.getAttribute('title'), longTag);

    await (await session.find('detail-project')).click();
    const menu = await session.find('detail-project-menu');
    const menuBox = await boxOf(menu);
    assert.ok(menuBox.width <= 320 && menuBox.right <= menuBox.innerWidth, `the menu stays narrow: ${JSON.stringify(menuBox)}`);
    await session.screenshot('long-names-detail');
    await (await session.find('detail-project')).click();

    // The card's menu keeps its width too.
    await driver.actions().move({ origin: card }).perform();
    await (await card.findElement(By.css('[data-testid="clip-action-assign"]'))).click();
    const assignBox = await boxOf(await session.find('project-assign-menu'));
    assert.ok(assignBox.width <= 320, `the card's menu stays narrow: ${JSON.stringify(assignBox)}`);

    // The sidebar's row keeps the column's width.
    const row = await session.find(By.css(`[data-project-id="${project.id}"]`));
    const sidebar = await boxOf(await session.find('sidebar'));
    assert.ok((await boxOf(row)).right <= sidebar.right + 1, 'the sidebar row ends in the column');

    await session.goTo('projects');
    await (await button('Nouveau projet')).click();
    const name = await session.find('project-create-name');
    await name.sendKeys('inbox');
    await (await button('Creer')).click();
    await waitFor(async () => (await textOfId('project-create-error')) === 'Le nom de projet "inbox" est deja pris.', {
      what: 'the refusal of a name taken',
    });
    await name.clear();
    await name.sendKeys('x'.repeat(61));
    await (await button('Creer')).click();
    await waitFor(async () => (await textOfId('project-create-error')) === 'Le nom de projet est trop long : 60 caracteres au plus.', {
      what: 'the refusal of a long name',
    });
    const rowName = await session.find(By.css(`[data-testid="project-row-${project.id}"] [data-testid="project-name"]`));
    const rowBox = await boxOf(rowName);
    assert.ok(rowBox.right <= rowBox.innerWidth, `the project row's name ends in the window: ${JSON.stringify(rowBox)}`);
    await session.screenshot('long-names-projects');
    assert.equal((await session.call('get_projects')).length, 2);
  });
});
