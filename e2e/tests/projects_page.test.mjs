// The projects page in the real web view of the program in test mode: a project's clips made
// through the program's commands are counted and, expanded, listed five at most with the number
// of the others; projects are created, renamed and deleted from the page and stored natively.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { By, until } from 'selenium-webdriver';

import { byTestId, kWaitMs, startSession, waitFor } from '../lib/session.mjs';

const kTestTimeout = { timeout: 180000 };
const kEnter = '\uE007';
// Ctrl+A; the control key stays down until the end of its sendKeys.
const kSelectAll = '\uE009a';

describe('the projects page in the web view', kTestTimeout, () => {
  let session;
  let driver;
  let project;

  const rowOf = (id) => session.find(`project-row-${id}`);
  const projects = () => session.call('get_projects');
  // Texts as laid out, which WebDriver's visible-text rules would cut where a line is truncated.
  const textsOf = (locator) =>
    driver.executeScript(
      'return [...document.querySelectorAll(arguments[0])].map((el) => el.textContent)',
      locator,
    );

  before(async () => {
    session = await startSession('projects-page', { skipOnboarding: true });
    driver = session.driver;
    await session.call('dev_reset_test_db');
    project = await session.call('create_project', { name: 'Projet Chene', color: '#f59e0b' });
    await session.call('dev_seed_test_clip', { content: 'une note sans projet' });
    const kinds = ['url', 'url', 'url', 'url', 'text', 'text', 'code'];
    for (const [i, contentType] of kinds.entries()) {
      const clip = await session.call('dev_seed_test_clip', {
        content: contentType === 'url' ? `https://example.org/page-${i}` : `clip ${i} du projet\nseconde ligne`,
        contentType,
      });
      await session.call('assign_clip_to_project', { clipId: clip.id, projectId: project.id });
    }
    await session.openPage('projects');
  });
  after(async () => {
    await session?.quit();
  });

  test('seven clips of a project: counted, and expanded to five lines and "+2 autres clips"', async () => {
    const row = await rowOf(project.id);
    assert.equal(await driver.findElement(byTestId('projects-assigned')).getText(), '7 / 8 clips assignes');
    assert.equal(await row.findElement(byTestId('project-count')).getText(), '7 clips');
    assert.equal(await row.findElement(byTestId('project-dominant-type')).getText(), 'url');
    assert.equal((await row.findElements(byTestId('project-recent-clips'))).length, 0);
    await session.screenshot('collapsed');

    await row.findElement(byTestId('project-header')).click();
    await session.find('project-recent-clips');
    // The store's order is the one the history loaded: the project's first five of it.
    const stored = (await session.call('get_clips', { projectId: null, limit: 500 })).filter(
      (c) => c.project_id === project.id,
    );
    const lines = await textsOf(`[data-testid="project-row-${project.id}"] [data-testid="project-recent-line"]`);
    assert.deepEqual(
      lines,
      stored.slice(0, 5).map((c) => c.content.split('\n')[0]),
    );
    assert.equal(await row.findElement(byTestId('project-more-clips')).getText(), '+2 autres clips');
    await session.screenshot('expanded');
  });

  test('a project is created with the chosen swatch, renamed and deleted from the page', async () => {
    await (await session.find(By.xpath('//*[@data-testid="projects-page"]//button[normalize-space()="Nouveau projet"]'))).click();
    const box = await session.find('project-create-box');
    await box.findElement(By.css('[title="#10b981"]')).click();
    await box.findElement(byTestId('project-create-name')).sendKeys('  Client Atlas ');
    await session.screenshot('create-box');
    await box.findElement(By.xpath('.//button[normalize-space()="Creer"]')).click();
    await driver.wait(until.stalenessOf(box), kWaitMs);
    const created = await waitFor(async () => (await projects()).find((p) => p.name === 'Client Atlas'), {
      what: 'the new project to be stored',
    });
    assert.equal(created.color, '#10b981');
    const row = await rowOf(created.id);

    await row.findElement(By.css('[title="Renommer"]')).click();
    const field = await row.findElement(byTestId('project-rename-input'));
    await waitFor(async () => (await driver.switchTo().activeElement().getAttribute('data-testid')) === 'project-rename-input', {
      what: 'the rename field to take the focus',
    });
    assert.equal(await field.getAttribute('value'), 'Client Atlas');
    await session.screenshot('renaming');
    await field.sendKeys(kSelectAll);
    await field.sendKeys('Client Borea', kEnter);
    await waitFor(async () => (await projects()).some((p) => p.id === created.id && p.name === 'Client Borea'), {
      what: 'the new name to be stored',
    });
    assert.equal((await row.findElements(byTestId('project-rename-input'))).length, 0);
    assert.deepEqual(await textsOf(`[data-testid="project-row-${created.id}"] [data-testid="project-name"]`), ['Client Borea']);

    // No question is asked: a dialog would fail the next command of the session.
    await row.findElement(By.css('[title="Supprimer"]')).click();
    await driver.wait(until.stalenessOf(row), kWaitMs);
    await waitFor(async () => !(await projects()).some((p) => p.id === created.id), {
      what: 'the project to be deleted natively',
    });
  });
});
