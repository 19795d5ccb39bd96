// The project drop-down of a clip card in the real web view of the program in test mode: drawn
// over the cards below it and over the navigation column, on the history and on the pinned page,
// a click on one of its entries assigns the clip of that card.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Origin } from 'selenium-webdriver';

import { byTestId, startSession, waitFor } from '../lib/session.mjs';

const kTestTimeout = { timeout: 180000 };
const kLongName = 'Projet au nom bien trop long pour tenir dans la colonne de la liste des clips';

describe('the project drop-down of a clip card in the web view', kTestTimeout, () => {
  let session;
  let driver;
  let short;
  let long;
  let seeded;

  const storedProject = async (id) =>
    (await session.call('get_clips', { projectId: null, limit: 500 })).find((c) => c.id === id)?.project_id ?? null;

  // From a far corner first: a pointer already over the card since the last load moves nowhere.
  const hover = async (element) => {
    await driver.actions().move({ origin: Origin.VIEWPORT, x: 1100, y: 700 }).move({ origin: element }).perform();
  };

  // Opens the drop-down of `clipId`'s card and answers whether it is inside the window and, per
  // entry, its test id and that of what the page has at its centre: the same when nothing covers it.
  async function openMenu(clipId) {
    const card = await session.find(`clip-card-${clipId}`);
    await hover(card);
    const button = await waitFor(async () => (await card.findElements(byTestId('clip-action-assign')))[0], {
      what: 'the card to build its action strip',
    });
    await waitFor(async () => Number(await driver.executeScript('return getComputedStyle(arguments[0].parentElement).opacity', button)) >= 1, {
      what: 'the action strip to fade in',
    });
    await button.click();
    const menu = await session.find('project-assign-menu');
    // Measured once its opening slide is over.
    await driver.executeAsyncScript(
      `const [menu, done] = arguments;
       Promise.all(menu.getAnimations().map((a) => a.finished.catch(() => {}))).then(() => done());`,
      menu,
    );
    return driver.executeScript(
      `const inside = (r) => r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
       return {
         inWindow: inside(arguments[0].getBoundingClientRect()),
         atCentres: [...arguments[0].querySelectorAll('[role=menuitem]')].map((entry) => {
           const r = entry.getBoundingClientRect();
           const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
           return [entry.dataset.testid, hit?.closest('[data-testid]')?.dataset.testid ?? null];
         }),
       };`,
      menu,
    );
  }

  function assertDrawnOnTop({ inWindow, atCentres }) {
    assert.equal(inWindow, true);
    const own = atCentres.map(([id]) => id);
    assert.ok(own.includes(`assign-project-${short.id}`) && own.includes(`assign-project-${long.id}`), own.join(', '));
    assert.deepEqual(atCentres.map(([, hit]) => hit), own);
  }

  // Clicks where the entry is on the screen, as a user does: whatever is drawn there gets it.
  async function clickEntry(projectId) {
    const entry = await session.find(`assign-project-${projectId}`);
    await driver.actions().move({ origin: entry }).click().perform();
  }

  before(async () => {
    session = await startSession('assign-menu', { skipOnboarding: true });
    driver = session.driver;
    await session.call('dev_reset_test_db');
    short = await session.call('create_project', { name: 'Chene', color: '#f59e0b' });
    long = await session.call('create_project', { name: kLongName, color: '#10b981' });
    seeded = [];
    for (let i = 0; i < 5; i++) seeded.push(await session.call('dev_seed_test_clip', { content: `note numero ${i} a ranger` }));
    // The newest first in the list: the last seeded is the top card.
    seeded.reverse();
    await session.openPage('history');
  });
  after(async () => {
    await session?.quit();
  });

  test('on the history, the top card is assigned through its drop-down, over the cards and column around it', async () => {
    const target = seeded[0];
    await assertDrawnOnTop(await openMenu(target.id));
    await session.screenshot('history-menu-open');
    await clickEntry(long.id);
    await waitFor(async () => (await storedProject(target.id)) === long.id, { what: 'the top clip to be assigned' });
    assert.equal(await storedProject(seeded[1].id), null);
    assert.equal((await driver.findElements(byTestId('project-assign-menu'))).length, 0);
  });

  test('on the pinned page, a card above others is assigned through its drop-down', async () => {
    for (const clip of seeded.slice(0, 3)) await session.call('star_clip', { clipId: clip.id, starred: true });
    await session.openPage('history', { show: false });
    await (await session.find('nav-pinned')).click();
    await session.find('pinned-page');
    const target = seeded[1];
    await assertDrawnOnTop(await openMenu(target.id));
    await session.screenshot('pinned-menu-open');
    await clickEntry(short.id);
    await waitFor(async () => (await storedProject(target.id)) === short.id, { what: 'the pinned clip to be assigned' });
    assert.equal(await storedProject(seeded[2].id), null);
  });
});
