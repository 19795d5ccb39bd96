// The vault page's snippets in the real web view of the program in test mode: a snippet saved in a
// new folder is stored natively and shown in that folder, a shortcut already held comes back as
// the database's own text in the editor, and a card's copy button fills the X clipboard.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { By, Key, Origin, until } from 'selenium-webdriver';

import { byTestId, kWaitMs, runTool, startSession, waitFor } from '../lib/session.mjs';

const kTestTimeout = { timeout: 180000 };

describe('the snippets of the vault page in the web view', kTestTimeout, () => {
  let session;
  let driver;

  const textOf = async (id) => driver.executeScript('return arguments[0].textContent', await session.find(id));
  const waitForText = (id, text) =>
    waitFor(async () => (await textOf(id)) === text, { what: `the text "${text}"` });
  const folderButton = (name) => session.find(By.css(`[data-testid="vault-folder"][data-folder="${name}"]`));
  const folderNames = () =>
    driver.executeScript(`return [...document.querySelectorAll('[data-testid="vault-folder"]')].map((b) => b.textContent)`);
  const snippets = (folder) => session.call('get_vault_items', { folder });
  const readClipboard = async () => {
    const r = await runTool('xclip', ['-o', '-selection', 'clipboard']);
    return r.code === 0 ? r.stdout : null;
  };

  async function openEditor() {
    await (await session.find('new-snippet')).click();
    const editor = await session.find('snippet-editor');
    await waitFor(async () => (await driver.switchTo().activeElement().getAttribute('data-testid')) === 'snippet-title', {
      what: 'the title field to take the focus',
    });
    return editor;
  }

  async function fill(fields) {
    for (const [id, text] of Object.entries(fields)) await (await session.find(`snippet-${id}`)).sendKeys(text);
  }

  // From elsewhere first: a pointer already over the card would move nowhere.
  async function hover(element) {
    await driver.actions().move({ origin: Origin.VIEWPORT, x: 5, y: 5 }).move({ origin: element }).perform();
  }

  before(async () => {
    session = await startSession('vault-snippets', { skipOnboarding: true });
    driver = session.driver;
    await session.openPage('vault');
    await session.find('snippets-tab');
  });
  after(async () => {
    await session?.quit();
  });

  test('an empty vault shows "General" with 0 snippets and the empty state', async () => {
    await session.find(By.xpath('//*[@data-testid="tab-empty"]//p[normalize-space()="Aucun snippet dans ce dossier."]'));
    assert.deepEqual(await folderNames(), ['General']);
    assert.equal(await textOf('snippets-folder'), 'General');
    assert.equal(await textOf('snippets-count'), '0 snippets');
    await session.screenshot('empty');
  });

  test('a snippet saved in a new folder is stored there, and that folder becomes the chosen one', async () => {
    const editor = await openEditor();
    await fill({ title: '  Signature mail ', 'new-folder': ' Travail ', shortcut: '/Sig nature!', content: `${Key.ENTER}Cordialement,${Key.ENTER}Jeanne Martin${Key.ENTER}${Key.ENTER}` });
    assert.equal(await (await session.find('snippet-shortcut')).getAttribute('value'), 'Signature');
    await session.screenshot('editor');
    await (await session.find('snippet-submit')).click();
    await driver.wait(until.stalenessOf(editor), kWaitMs);

    await waitForText('snippets-folder', 'Travail');
    assert.deepEqual(await folderNames(), ['General', 'Travail']);
    assert.equal(await (await folderButton('Travail')).getAttribute('aria-current'), 'true');
    const [stored] = await snippets('Travail');
    assert.deepEqual(
      { title: stored.title, content: stored.content, folder: stored.folder, shortcut: stored.shortcut, type: stored.type },
      { title: 'Signature mail', content: 'Cordialement,\nJeanne Martin', folder: 'Travail', shortcut: 'signature', type: 'text' },
    );
    await session.find(`snippet-card-${stored.id}`);
    assert.equal(await textOf('snippets-count'), '1 snippet');
  });

  test('a second snippet with the same shortcut says the shortcut is taken and stays open', async () => {
    // The native refusal of that shortcut, which the page puts in words.
    const refusal = await session.invoke('create_vault_item', {
      title: 'x',
      content: 'x',
      folder: 'Travail',
      shortcut: 'signature',
      itemType: 'text',
    });
    assert.equal(refusal.ok, false);
    assert.match(refusal.error, /UNIQUE constraint failed/);

    const editor = await openEditor();
    await fill({ title: 'Autre signature', shortcut: 'SIGNATURE', content: 'A bientot' });
    await (await session.find('snippet-submit')).click();
    await waitForText('snippet-editor-error', 'Ce raccourci est deja pris par un autre snippet : choisissez-en un autre.');
    assert.equal(await (await session.find('snippet-title')).getAttribute('value'), 'Autre signature');
    await session.screenshot('editor-error');
    await (await session.find('snippet-editor-close')).click();
    await driver.wait(until.stalenessOf(editor), kWaitMs);
    assert.equal((await snippets('Travail')).length, 1);
  });

  test('a card\'s copy button puts the content on the X clipboard and shows the check mark', async () => {
    for (const item of [
      { title: 'Requete clients', content: `SELECT id, nom, email FROM clients WHERE actif = 1 ORDER BY nom;\n${'-- commentaire '.repeat(10)}`, shortcut: 'sql', itemType: 'code' },
      { title: 'Documentation', content: 'https://example.org/docs/vault', shortcut: null, itemType: 'url' },
    ]) {
      await session.call('create_vault_item', { folder: 'Travail', ...item });
    }
    // The tab reads a folder again when it is chosen.
    await (await folderButton('General')).click();
    await waitForText('snippets-folder', 'General');
    await (await folderButton('Travail')).click();
    await waitForText('snippets-count', '3 snippets');

    const [, , signature] = await snippets('Travail');
    assert.equal(signature.title, 'Signature mail');
    const card = await session.find(`snippet-card-${signature.id}`);
    await hover(card);
    const copy = await card.findElement(byTestId('snippet-copy'));
    await waitFor(async () => Number(await driver.executeScript('return getComputedStyle(arguments[0].parentElement).opacity', copy)) === 1, {
      what: 'the card buttons to show',
    });
    // The check mark shows for a moment only: the page notes that it came.
    await driver.executeScript(
      `const button = arguments[0];
       window.__sawCheck = false;
       new MutationObserver(() => { if (button.querySelector('.lucide-check')) window.__sawCheck = true; })
         .observe(button, { childList: true, subtree: true, attributes: true });`,
      copy,
    );
    await copy.click();
    await waitFor(async () => (await readClipboard()) === 'Cordialement,\nJeanne Martin', { what: 'the snippet on the X clipboard' });
    await waitFor(() => driver.executeScript('return window.__sawCheck'), { what: 'the check mark' });
    await session.screenshot('cards');
  });
});
