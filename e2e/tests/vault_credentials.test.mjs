// The credentials tab of the vault page in the real web view of the program in test mode, on a
// new data folder: the first unlock asks for the master password twice, a credential is added and
// its password copied to the system clipboard (read back with xclip) without ever standing in the
// page's markup; the tab locks again whenever it is left, and refuses a wrong master password.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Origin, until } from 'selenium-webdriver';

import { byTestId, kWaitMs, runTool, startSession, waitFor } from '../lib/session.mjs';

const kTestTimeout = { timeout: 240000 };
// Ctrl+A; the control key stays down until the end of its sendKeys.
const kSelectAll = '\uE009a';
const kMaster = 'Chene maitre 42';
// Surrounding spaces kept: a password is stored and copied exactly as typed.
const kPassword = '  Tr0ub4dor-3 e2e  ';

describe('the credentials tab in the web view', kTestTimeout, () => {
  let session;
  let driver;

  const has = async (id) => (await driver.findElements(byTestId(id))).length > 0;
  const markup = () => driver.executeScript('return document.documentElement.outerHTML');
  const assertPasswordNotInPage = async (when) => {
    const html = await markup();
    assert.ok(!html.includes(kPassword.trim()), `the password stands in the page ${when}`);
    assert.ok(!html.includes(kMaster), `the master password stands in the page ${when}`);
  };
  const readClipboard = async () => {
    const r = await runTool('xclip', ['-o', '-selection', 'clipboard']);
    return r.code === 0 ? r.stdout : null;
  };
  const textOf = (id) => driver.executeScript(`return document.querySelector('[data-testid="${id}"]')?.textContent ?? null`);
  const waitForText = (id, text) =>
    waitFor(async () => (await textOf(id)) === text, { what: `${id} to read ${JSON.stringify(text)}` });

  async function openCredentialsTab() {
    await (await session.find('vault-tab-credentials')).click();
    return session.find('credentials-locked');
  }

  // Types into the field, replacing what it held.
  async function retype(id, text) {
    const field = await session.find(id);
    await field.sendKeys(kSelectAll);
    await field.sendKeys(text);
  }

  before(async () => {
    session = await startSession('vault-credentials', { skipOnboarding: true });
    driver = session.driver;
    await session.openPage('vault');
  });
  after(async () => {
    await session?.quit();
  });

  test('the first unlock asks for the master password twice and refuses a mismatch', async () => {
    assert.equal(await session.call('get_setting', { key: 'vault_verify' }), null);
    await openCredentialsTab();
    const confirmation = await session.find('master-password-confirm');
    assert.equal(await confirmation.getAttribute('type'), 'password');
    assert.equal(await confirmation.getAttribute('placeholder'), 'Confirmer le mot de passe maitre');

    await retype('master-password', kMaster);
    await confirmation.sendKeys(`${kMaster}x`);
    await (await session.find('unlock-submit')).click();
    await waitForText('unlock-error', 'Les mots de passe ne correspondent pas.');
    await session.screenshot('first-unlock');
    assert.equal(await session.call('get_setting', { key: 'vault_verify' }), null);

    await retype('master-password-confirm', kMaster);
    await (await session.find('unlock-submit')).click();
    await session.find('credentials-tab');
    await waitForText('credentials-count', '0 entrees');
    assert.notEqual(await session.call('get_setting', { key: 'vault_verify' }), null);
    await assertPasswordNotInPage('after the unlock');
  });

  test('a credential is added, and its password copied without standing in the page', async () => {
    await (await session.find('credential-add')).click();
    const form = await session.find('credential-form');
    await (await session.find('credential-label')).sendKeys('GitHub');
    await (await session.find('credential-username')).sendKeys('moi@example.org');
    await (await session.find('credential-password')).sendKeys(kPassword);
    await (await session.find('credential-url')).sendKeys('https://github.com/login');
    await assertPasswordNotInPage('while the form is open');
    await session.screenshot('form');
    await (await session.find('credential-submit')).click();
    await driver.wait(until.stalenessOf(form), kWaitMs);
    await assertPasswordNotInPage('after the form closed');

    const [stored] = await session.call('vault_get_credentials', { projectId: null });
    assert.equal(stored.label, 'GitHub');
    assert.equal(stored.username, 'moi@example.org');
    const card = await session.find(`credential-card-${stored.id}`);
    await waitForText('credentials-count', '1 entree');

    await driver.executeScript('arguments[0].scrollIntoView({ block: "center" })', card);
    await driver.actions().move({ origin: Origin.VIEWPORT, x: 900, y: 700 }).move({ origin: card }).perform();
    const copy = await card.findElement(byTestId('credential-copy'));
    await waitFor(async () => Number(await driver.executeScript('return getComputedStyle(arguments[0].parentElement).opacity', copy)) === 1, {
      what: 'the card buttons to fade in',
    });
    await session.screenshot('list');
    await copy.click();
    await waitFor(async () => (await readClipboard()) === kPassword, { what: 'the password on the clipboard' });
    await waitFor(async () => (await copy.getText()) === 'Copie', { what: '"Copie" on the button' });
    await assertPasswordNotInPage('after the copy');
  });

  test('leaving the tab or the page locks it again; a wrong master password is refused', async () => {
    await (await session.find('vault-tab-snippets')).click();
    await openCredentialsTab();
    // A master password exists now: it is asked once.
    assert.equal(await has('master-password-confirm'), false);
    await session.screenshot('locked');

    await retype('master-password', 'pas le bon');
    await (await session.find('unlock-submit')).click();
    await waitForText('unlock-error', 'Mot de passe incorrect.');
    assert.equal(await driver.executeScript('return document.querySelector(\'[data-testid="master-password"]\').value'), 'pas le bon');
    assert.equal(await (await session.find('unlock-submit')).isEnabled(), true);

    await retype('master-password', kMaster);
    await (await session.find('unlock-submit')).click();
    await waitForText('credentials-count', '1 entree');

    const page = await session.find('vault-page');
    await (await session.find('nav-clips')).click();
    await driver.wait(until.stalenessOf(page), kWaitMs);
    await session.goTo('vault');
    assert.equal(await has('credentials-tab'), false);
    await openCredentialsTab();
    await retype('master-password', kMaster);
    await (await session.find('unlock-submit')).click();
    await waitForText('credentials-count', '1 entree');
    await assertPasswordNotInPage('at the end');
  });
});
