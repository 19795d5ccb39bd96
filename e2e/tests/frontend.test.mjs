// The page in the real web view of the program in test mode: the application shell renders, its
// navigation (clicks and the native navigation event), projects made, renamed and deleted from the
// navigation column, native clip events reaching the clip store, and the road taken when the
// quick-paste overlay closes after a copy (hide the window, then the paste keystroke into the
// program behind).

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { By, until } from 'selenium-webdriver';

import {
  byTestId,
  chooseTrayMenuItem,
  copyWithXclip,
  isShown,
  kWaitMs,
  startSession,
  waitFor,
  waitForMapState,
} from '../lib/session.mjs';
import { startEntry, startZenity, textAfterOwnPaste } from '../lib/zenity.mjs';

const kTestTimeout = { timeout: 180000 };
const kMenuSettings = 2;

describe('the application shell in the web view', kTestTimeout, () => {
  let session;
  let driver;
  let window;

  // The title as the top bar holds it (WebDriver's visible-text rules count the cut-off title as hidden).
  const pageTitle = () => driver.executeScript("return document.querySelector('header h1')?.textContent ?? null");
  const waitForTitle = (title) =>
    waitFor(async () => (await pageTitle()) === title, { what: `the page "${title}"` });
  const sidebarRow = (name) =>
    By.xpath(`//*[@data-testid="sidebar"]//*[@role="button"][.//span[normalize-space()="${name}"]]`);
  const historyBadge = async () => (await driver.findElement(byTestId('nav-clips')).getText()).replace('Historique', '').trim();

  before(async () => {
    session = await startSession('frontend');
    driver = session.driver;
    window = await session.mainWindow();
    await session.call('show_main_window');
    await waitForMapState(window, true);
  });
  after(async () => {
    await session?.quit();
  });

  test('a new database shows the onboarding; finishing it records that it was seen', async () => {
    const onboarding = await session.find('onboarding');
    await session.screenshot('onboarding');
    // Through its steps as they come ("Suivant" waits for what a step saves).
    const step = () => onboarding.findElement(By.css('[role="dialog"]')).getAttribute('aria-label');
    for (const label of ['Bienvenue', 'Raccourci', 'Cles API']) {
      await waitFor(async () => (await step()) === label, { what: `the onboarding step "${label}"` });
      await driver.findElement(byTestId('onboarding-next')).click();
    }
    await (await session.find(By.xpath('//*[@data-testid="onboarding"]//button[normalize-space()="Commencer"]'))).click();
    await driver.wait(until.stalenessOf(onboarding), kWaitMs);
    assert.equal(await session.call('get_setting', { key: 'onboarding_done' }), 'true');
  });

  test('the shell renders: navigation column, top bar with the search, the history page', async () => {
    await session.find('app-shell');
    assert.equal(await driver.findElement(byTestId('sidebar')).isDisplayed(), true);
    assert.equal(await pageTitle(), 'Historique');
    assert.equal(await driver.findElement(byTestId('topbar-search')).getAttribute('placeholder'), 'Rechercher... (Ctrl+K)');
    const width = await driver.executeScript(
      'return document.querySelector(\'[data-testid="sidebar"]\').getBoundingClientRect().width',
    );
    assert.equal(width, 220);
    await session.screenshot('shell');
  });

  test('clicks in the navigation column switch pages; Escape returns to the history', async () => {
    const steps = [
      [byTestId('nav-pinned'), 'Epingles'],
      [By.xpath('//*[@data-testid="sidebar"]//button[normalize-space()="Coffre"]'), 'Coffre'],
      [By.css('[title="Statistiques"]'), 'Statistiques'],
      [byTestId('nav-settings'), 'Parametres'],
    ];
    for (const [locator, title] of steps) {
      await driver.findElement(locator).click();
      await waitForTitle(title);
    }
    assert.equal((await driver.findElements(byTestId('topbar-search'))).length, 0, 'the search lives on the history page only');
    await driver.actions().sendKeys('\uE00C').perform(); // Escape
    await waitForTitle('Historique');
  });

  test('"Parametres" in the tray menu shows the window on the settings page', async () => {
    await session.call('plugin:window|hide', { label: 'main' });
    await waitForMapState(window, false);
    await chooseTrayMenuItem(session.pid, kMenuSettings);
    await waitForMapState(window, true);
    await waitForTitle('Parametres');
    await driver.findElement(byTestId('nav-clips')).click();
    await waitForTitle('Historique');
  });

  test('a project is created, renamed and deleted from the navigation column', async () => {
    await driver.findElement(By.css('[title="Nouveau projet"]')).click();
    const field = await session.find('new-project-input');
    await field.sendKeys('Client Atlas\uE007'); // Enter
    await session.find(sidebarRow('Client Atlas'));
    const created = (await session.call('get_projects')).find((p) => p.name === 'Client Atlas');
    assert.ok(created, 'the project is stored');

    await driver.actions().move({ origin: await driver.findElement(sidebarRow('Client Atlas')) }).perform();
    await (await session.find(By.css('[title="Renommer"]'))).click();
    const edit = await session.find(By.css('[data-testid="sidebar"] input[value="Client Atlas"]'));
    await waitFor(async () => (await driver.switchTo().activeElement().getAttribute('value')) === 'Client Atlas', {
      what: 'the rename field to take the focus',
    });
    await edit.sendKeys('\uE009a'); // Ctrl+A selects the name, which the new text replaces
    await driver.switchTo().activeElement().sendKeys('Client Borea\uE007');
    await session.find(sidebarRow('Client Borea'));
    await waitFor(async () => (await session.call('get_projects')).some((p) => p.id === created.id && p.name === 'Client Borea'), {
      what: 'the new name to be stored',
    });

    await driver.actions().move({ origin: await driver.findElement(sidebarRow('Client Borea')) }).perform();
    await (await session.find(By.css('[title="Supprimer"]'))).click();
    // The page asks in its own dialog, not in a box of the web view.
    assert.equal(await (await session.find('confirm-dialog-question')).getText(), 'Supprimer "Client Borea" ?');
    await (await session.find('confirm-dialog-accept')).click();
    await waitFor(async () => (await driver.findElements(sidebarRow('Client Borea'))).length === 0, {
      what: 'the row to go',
    });
    assert.equal((await session.call('get_projects')).some((p) => p.id === created.id), false);
  });

  test('a seeded clip shows after the history reloads; a copy elsewhere arrives by clip-added', async () => {
    await session.call('dev_reset_test_db');
    await session.call('dev_seed_test_clip', { content: 'seeded one' });
    await driver.findElement(byTestId('nav-clips')).click();
    await waitFor(async () => (await historyBadge()) === '1', { what: 'the badge to count the seeded clip' });

    // Copies while the program's own window is in front are not captured: another program's
    // window takes the front when the window hides.
    const other = await startZenity('brimel-e2e-copy-source', ['--info', '--text=another program']);
    await session.call('plugin:window|hide', { label: 'main' });
    await waitForMapState(window, false);
    await other.activate();
    const copy = copyWithXclip('copied elsewhere « two »');
    try {
      await waitFor(async () => (await historyBadge()) === '2', { what: 'clip-added to reach the clip store' });
    } finally {
      copy.stop();
      other.stop();
    }
    await session.call('show_main_window');
    await waitForMapState(window, true);
  });

  test('closing the overlay after a copy hides the window, then pastes unless auto_paste is "false"', async () => {
    // The paste lands in whatever takes the focus once the window is hidden: a text field of
    // another program.
    const copyFromOverlay = async (content) => {
      await session.call('show_main_window');
      await waitForMapState(window, true);
      await session.call('dev_open_overlay');
      const row = await session.find(
        // A row shows more than the content (type, position, age): found by the line that holds it.
        By.xpath(`//*[@data-testid="quick-paste-overlay"]//button[.//*[normalize-space()="${content}"]]`),
      );
      await session.screenshot('overlay');
      await row.click();
      await waitForMapState(window, false);
    };

    const pasted = await startEntry('brimel-e2e-paste-target');
    try {
      await copyFromOverlay('seeded one');
      await waitFor(async () => (await pasted.selection()) === 'seeded one', { what: 'the paste' });
      assert.equal(await pasted.typed(), 'seeded one');
    } finally {
      pasted.stop();
    }

    // The shell reads the setting when the page starts.
    await session.call('set_setting', { key: 'auto_paste', value: 'false' });
    await driver.navigate().refresh();
    await session.find('app-shell');
    const notPasted = await startEntry('brimel-e2e-paste-target');
    try {
      await copyFromOverlay('seeded one');
      assert.equal(await textAfterOwnPaste(session, notPasted, 'seeded one'), 'seeded one', 'no paste with auto_paste "false"');
    } finally {
      notPasted.stop();
    }
    assert.equal(await isShown(window), false);
  });
});
