// The clip detail and the pinned page in the real web view of the program in test mode: markup in
// a code clip stays text and runs nothing, a one-line JSON is indented, an edit and the removal of
// the clip's project are stored and outlive a reload, and the pinned page lists the starred clips,
// their copy keys beside the text.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { By } from 'selenium-webdriver';

import { byTestId, clickSettled, startSession, waitFor } from '../lib/session.mjs';

const kTestTimeout = { timeout: 240000 };

const kMarkup = '<b>x</b><img src=x onerror="window.__ran = true">';
const kJson = { name: 'brimel', tags: ['a', 'b'], nested: { on: true } };
const kKinds = [
  { content: kMarkup, contentType: 'code' },
  { content: JSON.stringify(kJson), contentType: 'json', shows: '"name": "brimel"' },
  { content: 'https://example.org/docs/getting-started', contentType: 'url' },
  { content: 'someone@example.org', contentType: 'email' },
  { content: 'Une note a garder, sur deux lignes\navec une suite', contentType: 'text' },
];

describe('the clip detail and the pinned page in the web view', kTestTimeout, () => {
  let session;
  let driver;
  const seeded = new Map();

  const clips = () => session.call('get_clips', { projectId: null, limit: 500 });
  const textOf = (element) => driver.executeScript('return arguments[0].innerText', element);

  const reloadPage = () => session.openPage('history', { show: false });

  // Selects the clip's card and answers its detail panel once it shows that clip.
  async function openDetail(id, content) {
    const card = await session.find(`clip-card-${id}`);
    await driver.executeScript('arguments[0].scrollIntoView({ block: "center" })', card);
    await card.click();
    const detail = await session.find('clip-detail');
    await waitFor(async () => (await textOf(detail)).includes(content.split('\n')[0]), {
      what: `the detail of the clip "${content}"`,
    });
    return detail;
  }

  before(async () => {
    session = await startSession('history-detail', { skipOnboarding: true });
    driver = session.driver;
    await session.call('dev_reset_test_db');
    for (const { content, contentType } of kKinds) {
      seeded.set(contentType, await session.call('dev_seed_test_clip', { content, contentType }));
    }
    await session.openPage('history');
  });
  after(async () => {
    await session?.quit();
  });

  test('every kind of clip opens in the detail', async () => {
    for (const kind of kKinds) {
      await openDetail(seeded.get(kind.contentType).id, kind.shows ?? kind.content);
      await session.screenshot(`detail-${kind.contentType}`);
    }
  });

  test('markup in a code clip is shown as text and runs nothing', async () => {
    const detail = await openDetail(seeded.get('code').id, kMarkup);
    const body = await detail.findElement(byTestId('detail-body'));
    assert.equal((await textOf(body)).trim(), kMarkup);
    assert.equal((await body.findElements(By.css('img, b'))).length, 0);
    assert.equal(await driver.executeScript('return window.__ran ?? null'), null);
  });

  test('a one-line JSON is shown indented', async () => {
    const detail = await openDetail(seeded.get('json').id, '{');
    const body = await detail.findElement(byTestId('detail-body'));
    assert.equal((await textOf(body)).trim(), JSON.stringify(kJson, null, 2));
  });

  test('an edit is stored and shows again after the page is loaded anew', async () => {
    const clip = seeded.get('text');
    const detail = await openDetail(clip.id, clip.content);
    await (await detail.findElement(byTestId('detail-edit-start'))).click();
    const field = await session.find('detail-edit');
    await field.clear();
    await field.sendKeys('Texte revu dans le detail');
    await (await session.find('detail-save')).click();
    await waitFor(async () => (await clips()).find((c) => c.id === clip.id)?.content === 'Texte revu dans le detail', {
      what: 'the new text to be stored',
    });
    await reloadPage();
    await openDetail(clip.id, 'Texte revu dans le detail');
  });

  test('"Retirer du projet" takes the clip out of its project, for good', async () => {
    const clip = seeded.get('email');
    const project = await session.call('create_project', { name: 'Projet Alpha', color: '#2563eb' });
    await session.call('assign_clip_to_project', { clipId: clip.id, projectId: project.id });
    const storedProject = async () => (await clips()).find((c) => c.id === clip.id)?.project_id;
    const projectButton = async () => (await textOf(await session.find('detail-project'))).trim();
    const toastTexts = () =>
      driver.executeScript(
        'return [...document.querySelectorAll("[role=status]:not([id^=DndLiveRegion])")].map((t) => t.textContent)',
      );

    await reloadPage();
    await openDetail(clip.id, clip.content);
    await waitFor(async () => (await projectButton()) === 'Projet Alpha', { what: 'the detail to show the project' });
    await (await session.find('detail-project')).click();
    await clickSettled(driver, await session.find('detail-project-remove'));
    await waitFor(async () => (await storedProject()) === null, {
      what: 'the clip to be stored without project',
    }).catch(async (e) => {
      throw new Error(`${e.message} (stored: ${await storedProject()}; toasts: ${JSON.stringify(await toastTexts())})`);
    });
    assert.equal(await projectButton(), 'Projet');
    assert.ok(!(await toastTexts()).includes("Erreur lors de l'assignation"), JSON.stringify(await toastTexts()));
    await session.screenshot('detail-project-removed');

    await reloadPage();
    await openDetail(clip.id, clip.content);
    assert.equal(await projectButton(), 'Projet');
    assert.equal(await storedProject(), null);
  });

  test('the pinned page lists the starred clips, and no others', async () => {
    for (const type of ['url', 'email']) await session.call('star_clip', { clipId: seeded.get(type).id, starred: true });
    await reloadPage();
    await (await session.find('nav-pinned')).click();
    const page = await session.find('pinned-page');
    await waitFor(async () => (await page.findElements(By.css('[data-testid^="clip-card-"]'))).length === 2, {
      what: 'two starred clips on the pinned page',
    });
    assert.match(await textOf(page), /2 epingles/);
    // Each row's copy key sits beside the card's text, not on it.
    const overlaps = await driver.executeScript(
      `const meet = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
       return [...arguments[0].querySelectorAll('[data-testid="pinned-badge"]')].map((badge) => {
         const row = badge.closest('[data-index]');
         const b = badge.getBoundingClientRect();
         return [...row.querySelectorAll('[data-testid="clip-preview"], [data-testid="badge-type"]')]
           .filter((e) => meet(b, e.getBoundingClientRect())).map((e) => e.dataset.testid);
       });`,
      page,
    );
    assert.deepEqual(overlaps, [[], []]);
    await session.screenshot('pinned');
  });
});
