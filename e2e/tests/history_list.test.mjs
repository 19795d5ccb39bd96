// The history page's list in the real web view of the program in test mode: a long history
// renders only a window of rows, a secret stays masked until revealed, image clips get their
// thumbnail, the context menu stays inside the window, the keyboard copies to the system
// clipboard, a card's age stays whole beside many badges, the bulk footer and its project menu
// stay inside the list column, and a card dragged
// onto a project of the navigation column is assigned to it.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By, Origin, until } from 'selenium-webdriver';

import {
  byTestId,
  copyImageWithXclip,
  copyWithXclip,
  kWaitMs,
  runTool,
  startSession,
  waitFor,
} from '../lib/session.mjs';
import { encodePng } from '../lib/png.mjs';
import { copyInAnotherProgram } from '../lib/zenity.mjs';

const kTestTimeout = { timeout: 240000 };

// One of each kind the seeding command can make, then filler texts.
const kKinds = [
  { content: 'https://example.org/docs/getting-started', contentType: 'url' },
  { content: 'const total = items.reduce((sum, item) => sum + item.price, 0);', contentType: 'code' },
  { content: '{"name": "brimel", "version": 1}', contentType: 'json' },
  { content: 'someone@example.org', contentType: 'email' },
  { content: 'Une note a garder, sur deux lignes\navec une suite', contentType: 'text' },
];
const kSecret = 'AKIAIOSFODNN7EXAMPLE';

// A 16x16 PNG, red.
function writePng(file) {
  const rgba = Buffer.alloc(16 * 16 * 4);
  for (let i = 0; i < rgba.length; i += 4) rgba.set([220, 40, 40, 255], i);
  fs.writeFileSync(file, encodePng(16, 16, rgba));
}

describe('the history list in the web view', kTestTimeout, () => {
  let session;
  let driver;
  let window;
  let tmp;

  const clips = () => session.call('get_clips', { projectId: null, limit: 500 });
  const cardOf = (id) => session.find(`clip-card-${id}`);
  const renderedCards = () =>
    driver.executeScript(`return document.querySelectorAll('[data-testid^="clip-card-"]').length`);

  // From the empty detail side first: a pointer that is already over the element since the page was
  // loaded again moves nowhere, and the element never hears of it.
  const hover = async (element) => {
    await driver.executeScript('arguments[0].scrollIntoView({ block: "center" })', element);
    await driver.actions().move({ origin: Origin.VIEWPORT, x: 900, y: 700 }).move({ origin: element }).perform();
  };
  // An element of a card that the card builds once it is pointed at.
  const within = (card, testId) =>
    waitFor(async () => (await card.findElements(byTestId(testId)))[0] ?? null, { what: `${testId} in the card` });
  // WebDriver refuses to touch what is still transparent: waits for a fade-in to end.
  const faded = (element, opacity) =>
    waitFor(async () => Number(await driver.executeScript('return getComputedStyle(arguments[0]).opacity', element)) >= opacity, {
      what: 'the element to fade in',
    });
  // WebDriver's visible text leaves out clamped lines: the text as laid out.
  const textOf = (element) => driver.executeScript('return arguments[0].innerText', element);
  const has = async (element, testId) => (await element.findElements(byTestId(testId))).length > 0;

  // The page reads the stores afresh when it is loaded again.
  const reloadPage = () => session.openPage('history', { show: false });

  // Copies `text` (or a PNG file) from another program in front, and answers the new clip.
  async function copyFromElsewhere(copy, matches) {
    return copyInAnotherProgram(session, window, copy, async () => (await clips()).find(matches) ?? null);
  }

  before(async () => {
    tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'brimel-e2e-list-'));
    session = await startSession('history-list', { skipOnboarding: true });
    driver = session.driver;
    window = await session.mainWindow();
    await session.openPage('history');
  });
  after(async () => {
    await session?.quit();
    if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
  });

  test('500 clips render only a window of rows, and the footer counts them all', async () => {
    await session.call('dev_reset_test_db');
    await driver.executeAsyncScript(
      `const [kinds, done] = arguments;
       const seeds = [];
       for (let i = 0; i < 500 - kinds.length; i++) seeds.push({ content: 'filler clip number ' + i });
       (async () => {
         for (const s of seeds.concat(kinds)) await window.__BRIMEL__.invoke('dev_seed_test_clip', s);
       })().then(() => done(true), (e) => done(String(e)));`,
      kKinds,
    );
    await reloadPage();
    await waitFor(async () => (await driver.findElement(byTestId('clip-list')).getText()).includes('500 clips'), {
      what: 'the footer to count 500 clips',
    });
    const rendered = await renderedCards();
    assert.ok(rendered > 0 && rendered < 60, `${rendered} cards in the page for 500 clips`);
    await session.screenshot('kinds');
  });

  test('a secret shows bullets until "Reveler"', async () => {
    const secret = await copyFromElsewhere(() => copyWithXclip(kSecret), (c) => c.content === kSecret);
    assert.equal(secret.is_secret, true);
    const card = await cardOf(secret.id);
    const mask = await card.findElement(byTestId('secret-mask'));
    assert.equal(await textOf(mask), '••••••••••••');
    assert.equal(await has(card, 'clip-preview'), false);
    await session.screenshot('secret-masked');
    await hover(card);
    await faded(await within(card, 'clip-actions'), 1);
    await card.findElement(By.css('[title="Reveler"]')).click();
    const preview = await card.findElement(byTestId('clip-preview'));
    assert.equal(await textOf(preview), kSecret);
    assert.equal(await has(card, 'secret-mask'), false);
  });

  test('an image clip gets its thumbnail; one whose file is not under images/ keeps the icon', async () => {
    const file = path.join(tmp, 'red.png');
    writePng(file);
    const image = await copyFromElsewhere(
      () => copyImageWithXclip(file),
      (c) => c.content_type === 'image',
    );
    assert.match(image.content, /^images\//);
    const elsewhere = await session.call('dev_seed_test_clip', { content: 'elsewhere/picture.png', contentType: 'image' });
    await reloadPage();
    const thumbnail = await waitFor(
      async () =>
        (await (await cardOf(image.id)).findElements(By.css('img[src^="data:image/png;base64,"]')))[0] ?? null,
      { what: 'the thumbnail' },
    );
    assert.ok(thumbnail);
    const other = await cardOf(elsewhere.id);
    assert.equal((await other.findElements(By.css('img'))).length, 0);
    assert.ok((await textOf(other)).includes('elsewhere/picture.png'));
    await session.screenshot('image');
  });

  test('the context menu opened at the bottom-right corner stays inside the window', async () => {
    const [first] = await clips();
    const card = await cardOf(first.id);
    // A right click far to the right of any card cannot be made: the event carries the corner.
    await driver.executeScript(
      `arguments[0].dispatchEvent(new MouseEvent('contextmenu', {
         bubbles: true, cancelable: true, button: 2, clientX: innerWidth - 1, clientY: innerHeight - 1 }));`,
      card,
    );
    const menu = await session.find('context-menu');
    // Measured once its opening animation (a slide) is over.
    const placed = await driver.executeAsyncScript(
      `const [menu, done] = arguments;
       Promise.all(menu.getAnimations().map((a) => a.finished)).then(() => {
         const r = menu.getBoundingClientRect();
         done({ left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: innerWidth, height: innerHeight });
       });`,
      menu,
    );
    assert.equal(placed.left, placed.width - 180);
    assert.equal(placed.top, placed.height - 240);
    assert.ok(placed.right <= placed.width && placed.bottom <= placed.height, JSON.stringify(placed));
    await session.screenshot('context-menu');
    // A press elsewhere closes it.
    await driver.findElement(byTestId('clip-list')).click();
    await driver.wait(until.stalenessOf(menu), kWaitMs);
  });

  test('"Ouvrir URL" hands http and https addresses to the desktop, nothing else', async () => {
    const web = (await clips()).find((c) => c.content === kKinds[0].content);
    const script = await session.call('dev_seed_test_clip', { content: 'javascript:alert(1)', contentType: 'url' });
    await reloadPage();
    const open = async (id) => {
      const card = await cardOf(id);
      await hover(card);
      await faded(await within(card, 'clip-actions'), 1);
      await (await card.findElement(byTestId('clip-action-open'))).click();
    };
    // The script address first: once the web address is recorded, the other one had its turn.
    await open(script.id);
    await open(web.id);
    await waitFor(() => session.sandbox.openedUrls().length > 0, { what: 'the address to reach the desktop' });
    assert.deepEqual(session.sandbox.openedUrls(), [web.content]);
    await session.call('delete_clip', { clipId: script.id });
  });

  test('Enter on the selected clip puts it on the system clipboard', async () => {
    const text = kKinds[4].content;
    const clip = (await clips()).find((c) => c.content === text);
    const card = await cardOf(clip.id);
    await hover(card);
    await card.click();
    await driver.actions().sendKeys('\uE007').perform();
    await waitFor(
      async () => {
        const { stdout } = await runTool('xclip', ['-o', '-selection', 'clipboard']);
        return stdout === text;
      },
      { what: 'the clip on the clipboard' },
    );
  });

  test('a card with many badges shows its age whole, inside the card', async () => {
    const content = 'Facture du trimestre a relire avant envoi';
    const [clip] = [await session.call('dev_seed_test_clip', { content }), await session.call('dev_seed_test_clip', { content })];
    const project = await session.call('create_project', { name: 'Comptabilite et factures', color: '#f59e0b' });
    await session.call('assign_clip_to_project', { clipId: clip.id, projectId: project.id });
    await session.call('update_clip_tags', { clipId: clip.id, tags: ['facturation-client', 'a-relire-urgent'] });
    await reloadPage();
    const card = await cardOf(clip.id);
    const age = await driver.executeScript(
      `const card = arguments[0];
       const badges = card.querySelector('[data-testid="badge-type"]').parentElement;
       const age = badges.lastElementChild;
       const [a, b, c] = [age, badges, card].map((e) => e.getBoundingClientRect());
       return { text: age.textContent, badges: [...badges.children].length,
                whole: age.scrollWidth <= age.clientWidth && badges.scrollWidth <= badges.clientWidth,
                inside: a.left >= b.left && a.right <= b.right && a.right <= c.right };`,
      card,
    );
    assert.equal(age.badges, 6, 'type, copies, project, two tags and the age');
    assert.match(age.text, /ago$/);
    assert.deepEqual({ whole: age.whole, inside: age.inside }, { whole: true, inside: true }, JSON.stringify(age));
    await driver.executeScript('arguments[0].scrollIntoView({ block: "center" })', card);
    await session.screenshot('many-badges');
  });

  test('with two clips ticked, the bulk footer and its project menu stay inside the list column', async () => {
    await session.call('create_project', { name: 'Projet Frene', color: '#10b981' });
    await reloadPage();
    await (await session.find(By.css('[data-testid="clip-list"] button[title="Sélection multiple"]'))).click();
    const cards = await driver.findElements(By.css('[data-testid^="clip-card-"]'));
    for (const card of cards.slice(0, 2)) await card.click();
    const list = await session.find('clip-list');
    await waitFor(async () => (await textOf(list)).includes('2 clips'), { what: 'the bulk footer for two clips' });
    // The footer is the list's last part; the list fills the column.
    const outside = (menuToo) =>
      driver.executeAsyncScript(
        `const [list, menuToo, done] = arguments;
         const footer = list.lastElementChild;
         const menu = footer.querySelector('[role="menu"]');
         if (menuToo && !menu) return done('no menu');
         Promise.all((menu ? menu.getAnimations() : []).map((a) => a.finished)).then(() => {
           const box = list.getBoundingClientRect();
           const parts = [...footer.querySelectorAll('button'), ...(menu ? [menu] : [])];
           done(parts
             .map((e) => ({ text: e.textContent, r: e.getBoundingClientRect() }))
             .filter(({ r }) => r.left < box.left || r.right > box.right || r.top < box.top || r.bottom > box.bottom)
             .map(({ text, r }) => text + ' at ' + [r.left, r.right, r.top, r.bottom].join(',') +
               ' in ' + [box.left, box.right, box.top, box.bottom].join(',')));
         });`,
        list,
        menuToo,
      );
    assert.deepEqual(await outside(false), []);
    await (await session.find(By.xpath('//*[@data-testid="clip-list"]//button[normalize-space()="Projet ▾"]'))).click();
    await session.find(By.xpath('//*[@data-testid="clip-list"]//*[@role="menu"]//button[normalize-space()="Projet Frene"]'));
    assert.deepEqual(await outside(true), []);
    await session.screenshot('bulk-footer-menu');
    await (await session.find(By.xpath('//*[@data-testid="clip-list"]//button[normalize-space()="Annuler"]'))).click();
    await waitFor(async () => (await list.findElements(By.css('[role="menu"]'))).length === 0, { what: 'bulk mode to end' });
  });

  test('a card dragged onto a project of the navigation column is assigned to it', async () => {
    const project = await session.call('create_project', { name: 'Projet Orme', color: '#2955ff' });
    await reloadPage();
    const clip = (await clips()).find((c) => c.content === kKinds[0].content);
    const card = await cardOf(clip.id);
    const row = await session.find(
      By.xpath(`//*[@data-testid="sidebar"]//*[@role="button"][.//span[normalize-space()="Projet Orme"]]`),
    );
    // Pressed on the handle, moved past the 5 px that make it a drag, then over the row.
    await hover(card);
    const handle = await card.findElement(byTestId('clip-drag-handle'));
    await faded(handle, 0.3);
    await driver
      .actions()
      .move({ origin: handle })
      .press()
      .move({ origin: Origin.POINTER, x: 12, y: 0, duration: 100 })
      .move({ origin: row, duration: 300 })
      .move({ origin: row, x: 2, y: 0, duration: 50 })
      // The kit finds the row under the card as the pointer moves: a last move once it has settled.
      .pause(200)
      .move({ origin: row, duration: 50 })
      .pause(100)
      .release()
      .perform();
    await waitFor(async () => (await clips()).find((c) => c.id === clip.id)?.project_id === project.id, {
      what: 'the clip to be assigned to the project',
    });
  });
});
