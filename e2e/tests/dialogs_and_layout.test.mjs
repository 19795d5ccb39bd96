// Dialogs, toasts and small windows in the real web view of the program in test mode: a text
// selection that ends on a dialog's backdrop leaves it open, Tab stays inside a dialog, a deletion
// asks in the page's own dialog (no box of the web view), every button and switch has a name,
// toasts lie over no control, and at the 800x600 minimum nothing runs off the window.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { By } from 'selenium-webdriver';

import { startSession, waitFor, waitForMapState, xdotool } from '../lib/session.mjs';

const kTestTimeout = { timeout: 240000 };

// The controls that are drawn and have no accessible name (no text, aria-label, title or label).
const kUnnamed = `
  const named = (el) => (el.getAttribute('aria-label') || el.getAttribute('title') || el.textContent || '').trim() !== '' ||
    (el.id && document.querySelector('label[for="' + el.id + '"]')) || el.closest('label');
  return [...document.querySelectorAll('button, [role=switch], [role=button], a[href]')]
    .filter((el) => el.getClientRects().length > 0 && !el.closest('[aria-hidden=true]') && !named(el))
    .map((el) => el.outerHTML.slice(0, 160));`;

// The controls that a toast lies over: the part of each control left visible by the panels that
// clip it, against each toast's box.
const kCovered = `
  const toasts = [...document.querySelectorAll('[data-testid=toast-column] [role=status]')].map((t) => t.getBoundingClientRect());
  const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  const visible = (el) => {
    let r = el.getBoundingClientRect();
    let box = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    for (let p = el.parentElement; p; p = p.parentElement) {
      const style = getComputedStyle(p);
      if (style.overflow === 'visible' && style.overflowY === 'visible' && style.overflowX === 'visible') continue;
      const c = p.getBoundingClientRect();
      box = { left: Math.max(box.left, c.left), top: Math.max(box.top, c.top), right: Math.min(box.right, c.right), bottom: Math.min(box.bottom, c.bottom) };
    }
    return box.right > box.left && box.bottom > box.top ? box : null;
  };
  return {
    toasts: toasts.length,
    wipeShown: visible(document.querySelector('[data-testid="settings-wipe"]')) !== null,
    covered: [...document.querySelectorAll('button, input, select, textarea, [role=switch], a[href]')]
      .filter((el) => !el.closest('[data-testid=toast-column]'))
      .filter((el) => { const box = visible(el); return box && toasts.some((t) => overlap(t, box)); })
      .map((el) => el.getAttribute('data-testid') || el.textContent.trim() || el.outerHTML.slice(0, 80)),
  };`;

// The parts of the detail header that reach past the detail's column or the window.
const kPastDetail = `
  const detail = document.querySelector('[data-testid="clip-detail"]');
  const right = Math.min(detail.parentElement.getBoundingClientRect().right, window.innerWidth);
  const header = document.querySelector('[data-testid="detail-type"]').parentElement;
  return [header, ...header.querySelectorAll('*')]
    .filter((el) => el.getBoundingClientRect().right > right + 0.5).map((el) => el.outerHTML.slice(0, 80));`;

// What scrolls sideways in the page given (or would, for the page area that hides its overflow).
const kSideways = `
  const p = arguments[0];
  const main = p.closest('main');
  return [main, p, ...p.querySelectorAll('*')]
    .filter((el) => el.scrollWidth > el.clientWidth + 1 && (el === main || getComputedStyle(el).overflowX !== 'hidden'))
    .map((el) => el.outerHTML.slice(0, 80));`;

describe('dialogs, toasts and small windows in the web view', kTestTimeout, () => {
  let session;
  let driver;
  let window;

  const script = (body, ...args) => driver.executeScript(body, ...args);
  const exists = async (id) => (await driver.findElements(By.css(`[data-testid="${id}"]`))).length > 0;
  const focusInside = (id) => script(`return document.querySelector('[data-testid="${id}"]').contains(document.activeElement)`);

  before(async () => {
    session = await startSession('dialogs-and-layout', { skipOnboarding: true });
    driver = session.driver;
    window = await session.mainWindow();
    await session.call('dev_reset_test_db');
    await session.call('create_project', { name: 'Client Atlas', color: '#10b981' });
    await session.call('dev_seed_test_clip', { content: 'Facture numero 42 du client Borea, payee le 3 mars' });
    await session.openPage('history');
  });
  after(async () => {
    await session?.quit();
  });

  test('the quick-paste overlay stays open after a selection dragged onto its backdrop, and Tab stays inside', async () => {
    await session.call('dev_open_overlay');
    const field = await session.find('overlay-search-input');
    await field.sendKeys('Facture');
    const backdrop = await session.find('quick-paste-overlay');
    // Press in the field, release on the backdrop above the panel: a text selection, no click.
    await driver.actions().move({ origin: field }).press().move({ origin: backdrop, x: 0, y: -250 }).release().perform();
    assert.equal(await exists('quick-paste-overlay'), true, 'the overlay closed at the end of a selection');
    for (let i = 0; i < 6; i++) {
      await driver.switchTo().activeElement().sendKeys('\uE004');
      assert.equal(await focusInside('quick-paste-overlay'), true, `Tab ${i + 1} left the overlay`);
    }
    await session.screenshot('overlay-after-selection');
    await driver.switchTo().activeElement().sendKeys('\uE00C');
    await waitFor(async () => !(await exists('quick-paste-overlay')), { what: 'Escape to close the overlay' });
    // Closing the overlay hides the window; the pointer cannot reach a hidden one.
    await session.call('show_main_window');
    await waitForMapState(window, true);
  });

  test('deleting a project asks in the page, which holds the focus; "Annuler" keeps it', async () => {
    const row = By.xpath('//*[@data-testid="sidebar"]//*[@role="button"][.//*[normalize-space()="Client Atlas"]]');
    await driver.actions().move({ origin: await session.find(row) }).perform();
    await (await session.find(By.css('[title="Supprimer"]'))).click();
    assert.equal(await (await session.find('confirm-dialog-question')).getText(), 'Supprimer "Client Atlas" ?');
    // A box of the web view would fail every script of the page while it is open.
    assert.equal(await script('return document.title'), 'Brimel');
    assert.equal(await focusInside('confirm-dialog'), true, 'the focus did not start in the dialog');
    // On "Annuler": Enter alone deletes nothing.
    assert.equal(await driver.switchTo().activeElement().getAttribute('data-testid'), 'confirm-dialog-cancel');
    for (let i = 0; i < 4; i++) {
      await driver.switchTo().activeElement().sendKeys('\uE004');
      assert.equal(await focusInside('confirm-dialog'), true, `Tab ${i + 1} left the dialog`);
    }
    await session.screenshot('confirm-dialog');
    await (await session.find('confirm-dialog-cancel')).click();
    await waitFor(async () => !(await exists('confirm-dialog')), { what: 'the dialog to close' });
    assert.ok((await session.call('get_projects')).some((p) => p.name === 'Client Atlas'));
  });

  test('every drawn button, switch and link has a name, on each page', async () => {
    const unnamed = {};
    await (await session.find(By.css('[data-testid^="clip-card-"]'))).click();
    await driver.actions().move({ origin: await session.find(By.css('[data-testid^="clip-card-"]')) }).perform();
    unnamed.history = await script(kUnnamed);
    for (const page of ['vault', 'automations', 'projects', 'settings']) {
      await session.goTo(page);
      unnamed[page] = await script(kUnnamed);
    }
    assert.deepEqual(unnamed, { history: [], vault: [], automations: [], projects: [], settings: [] });
  });

  test('toasts over the last settings rows cover none of their controls', async () => {
    await session.goTo('settings');
    // Four toasts at once (from a command that answers at once), with the page scrolled to its end,
    // checked before they go (2.2 s).
    const found = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const cleanup = document.querySelector('[data-testid="settings-cleanup"]');
      for (let i = 0; i < 4; i++) cleanup.click();
      const wait = () => new Promise((r) => setTimeout(r, 50));
      (async () => {
        for (let i = 0; i < 40 && document.querySelectorAll('[data-testid=toast-column] [role=status]').length < 4; i++) await wait();
        // The strip grows while the toasts slide in: scrolled once it holds still.
        const space = () => document.documentElement.style.getPropertyValue('--toast-space');
        for (let i = 0, last = '', still = 0; i < 20 && still < 3; i++, last = space()) { await wait(); still = space() === last ? still + 1 : 0; }
        // A strip that still changes moves the end of the page: scrolled again until the last row shows.
        let found;
        for (let i = 0; i < 10; i++) {
          document.querySelector('[data-testid="settings-wipe"]').scrollIntoView({ block: 'end', behavior: 'instant' });
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
          found = (() => { ${kCovered} })();
          if (found.wipeShown) break;
          await wait();
        }
        done(found);
      })();`);
    await session.screenshot('toasts-over-settings');
    assert.equal(found.toasts, 4);
    assert.equal(found.wipeShown, true, 'the last row is not in view: the check would prove nothing');
    assert.deepEqual(found.covered, []);
  });

  test('at 800x600 the detail header and the pinned page stay inside the window', async () => {
    await xdotool('windowsize', String(window), '800', '600');
    await waitFor(async () => (await script('return window.innerWidth')) <= 800, { what: 'the window to be 800 px wide' });
    await (await session.find('nav-clips')).click();
    await (await session.find(By.css('[data-testid^="clip-card-"]'))).click();
    // Pinned, so that the pinned page shows its row and the same detail in its narrower column.
    if (!(await exists('detail-starred'))) await (await session.find('detail-star')).click();
    await session.find('detail-starred');
    const outside = { history: await script(kPastDetail) };
    await session.screenshot('detail-at-800x600');
    await (await session.find('nav-pinned')).click();
    const page = await session.find('pinned-page');
    await session.find('clip-detail');
    outside.pinned = await script(kPastDetail);
    outside.sideways = await script(kSideways, page);
    await session.screenshot('pinned-at-800x600');
    assert.deepEqual(outside, { history: [], pinned: [], sideways: [] });
  });
});
