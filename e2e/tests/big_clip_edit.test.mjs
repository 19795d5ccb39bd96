// Editing a clip of 5 MB in the real web view of the program in test mode: the detail's editor
// (the long-text one, which draws only the lines in view) edits the whole text, not the start
// that the detail shows, and the saved clip is the whole text with the user's change at its end.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { By, until } from 'selenium-webdriver';

import { kWaitMs, startSession, waitFor } from '../lib/session.mjs';

const kTestTimeout = { timeout: 240000 };
const kLength = 5 * 1024 * 1024;
const kEnd = '\uE010';
const kControl = '\uE009';

describe('editing a clip of 5 MB in the web view', kTestTimeout, () => {
  let session;
  let driver;
  let clipId;

  before(async () => {
    session = await startSession('big-clip-edit', { skipOnboarding: true });
    driver = session.driver;
    await session.call('dev_reset_test_db');
    await session.call('dev_seed_test_clip', { content: 'un petit clip' });
    // Made in the page: 5 MB on one line, "debut" at its start and "fin" at its end.
    clipId = await driver.executeAsyncScript(
      `const [length, done] = arguments;
       const content = ('debut ' + 'lorem ipsum '.repeat(length / 12)).slice(0, length - 3) + 'fin';
       window.__BRIMEL__.invoke('dev_seed_test_clip', { content }).then((clip) => done(clip.id), (e) => done(String(e)));`,
      kLength,
    );
    await session.openPage('history');
  });
  after(async () => {
    await session?.quit();
  });

  test('the whole text is edited and saved, with the change at its end', async () => {
    await (await session.find(`clip-card-${clipId}`)).click();
    await session.find('detail-cut-note');
    await (await session.find('detail-edit-start')).click();
    // The long-text editor: its content element takes the keys, and holds only the lines in view.
    const editor = await session.find('detail-edit');
    const area = await editor.findElement(By.css('.cm-content'));
    await waitFor(async () => (await area.getText()).startsWith('debut lorem ipsum'), { what: 'the start of the text in view' });
    await area.sendKeys(kControl + kEnd + kControl);
    await area.sendKeys(' modifie');
    await waitFor(async () => (await driver.executeScript('return arguments[0].textContent', area)).endsWith('fin modifie'), {
      what: 'the editor to take the keys at the end of the text',
    });
    await session.screenshot('editing');
    await (await session.find('detail-save')).click();
    await driver.wait(until.stalenessOf(editor), kWaitMs);

    const [stored] = (await session.call('get_clips', { projectId: null, limit: 500 })).filter((c) => c.id === clipId);
    assert.equal(stored.content.length, kLength + ' modifie'.length);
    assert.ok(stored.content.startsWith('debut lorem ipsum'));
    assert.ok(stored.content.endsWith('fin modifie'));
    await session.screenshot('saved');
  });
});
