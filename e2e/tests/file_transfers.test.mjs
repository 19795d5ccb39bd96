// Files between the page and the user in the real web view: a download the page offers through a
// temporary link is saved under the page's name with every byte, into ~/Downloads and readable by
// its owner only (the history export of the quick-paste overlay), and a temporary file input the page clicks receives the file a test
// chooses, or its cancel (the helpers the data dialogs' tests use).

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By, until } from 'selenium-webdriver';

import { cancelFileChooser, chooseFile, downloadedFile, holdFileChoosers, isWholeJson } from '../lib/files.mjs';
import { kWaitMs, startSession, waitFor, waitForMapState, xdotool } from '../lib/session.mjs';

const kTestTimeout = { timeout: 180000 };

describe('files in the web view', kTestTimeout, () => {
  let session;
  let driver;


  before(async () => {
    session = await startSession('file-transfers');
    driver = session.driver;
    const window = await session.mainWindow();
    await session.call('show_main_window');
    await waitForMapState(window, true);
    const onboarding = await session.find('onboarding');
    await onboarding.findElement(By.xpath('.//button[normalize-space()="Passer la configuration"]')).click();
    await driver.wait(until.stalenessOf(onboarding), kWaitMs);
  });
  after(async () => {
    await session?.quit();
  });

  test('the history export of the overlay is saved as brimel-export-<ms>.json, the whole text, into ~/Downloads, 0600', async () => {
    // The desktop names no download folder (no user-dirs.dirs), but ~/Downloads exists.
    const downloads = path.join(session.sandbox.home, 'Downloads');
    fs.mkdirSync(downloads);
    await session.call('dev_seed_test_clip', { content: 'crème brûlée — 12 €' });
    await xdotool('key', 'ctrl+shift+space');
    const search = await session.find('overlay-search-input');
    await search.sendKeys('>export');
    await (await session.find('overlay-action-export')).click();

    const saved = await downloadedFile(session.sandbox, /^brimel-export-\d+\.json$/, isWholeJson);
    assert.equal(path.dirname(saved.path), downloads);
    assert.equal(fs.statSync(saved.path).mode & 0o777, 0o600);
    assert.deepEqual(fs.readdirSync(downloads), [saved.name], 'nothing else is left in the folder');
    const expected = JSON.parse(await session.call('export_history_json'));
    const clips = JSON.parse(saved.bytes.toString('utf8')).clips;
    assert.deepEqual(clips, expected.clips);
    assert.equal(clips[0].content, 'crème brûlée — 12 €');
  });

  test('a temporary file input receives the chosen file, every byte, or the cancel', async () => {
    await holdFileChoosers(driver);
    // A launcher as the dialogs have one: the click makes an input, clicks it and reads its file.
    await driver.executeScript(`
      const button = document.createElement('button');
      button.id = 'e2e-pick';
      button.textContent = 'pick';
      button.style = 'position:fixed;top:8px;left:8px;z-index:9999';
      button.onclick = () => {
        window.__e2ePicked = null;
        const input = document.createElement('input');
        input.type = 'file';
        input.accept = '.brimel,.zip,application/zip';
        input.addEventListener('cancel', () => (window.__e2ePicked = 'cancelled'));
        input.addEventListener('change', () => {
          const file = input.files[0];
          const reader = new FileReader();
          reader.onload = () => (window.__e2ePicked = { name: file.name, bytes: [...new Uint8Array(reader.result)] });
          reader.readAsArrayBuffer(file);
        });
        input.click();
      };
      document.body.appendChild(button);`);
    const picked = () => waitFor(() => driver.executeScript('return window.__e2ePicked'), { what: 'the page to read the choice' });

    const bytes = [0x50, 0x4b, 0x03, 0x04, 0x00, 0x7f, 0x80, 0xc3, 0xff];
    const file = path.join(session.sandbox.tmp, 'chosen.brimel');
    fs.writeFileSync(file, Buffer.from(bytes));
    await driver.findElement(By.id('e2e-pick')).click();
    assert.equal(await chooseFile(driver, file), '.brimel,.zip,application/zip');
    assert.deepEqual(await picked(), { name: 'chosen.brimel', bytes });

    await driver.findElement(By.id('e2e-pick')).click();
    await cancelFileChooser(driver);
    assert.equal(await picked(), 'cancelled');
  });
});
