// The quick-paste overlay as a user meets it: another program in front, the global shortcut
// pressed on the X display, keys typed into the overlay. Enter copies, hides the window and
// pastes into the program in front (read back from its text field); without auto-paste nothing
// is pasted; Escape only hides; a click on a chip leaves the keys to the field; "/" lists the generators then the snippets, among them one made
// on the vault page since the last opening; image rows show their picture; the paste ranking
// outlives a restart of the program.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By, until } from 'selenium-webdriver';

import {
  copyImageWithXclip,
  copyWithXclip,
  runTool,
  startSession,
  waitFor,
  waitForMapState,
  xdotool,
} from '../lib/session.mjs';
import { encodePng } from '../lib/png.mjs';
import { startEntry, textAfterOwnPaste } from '../lib/zenity.mjs';

const kTestTimeout = { timeout: 300000 };
const kFrecencyKey = 'brimel_palette_frecency';
const kUuidV4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

// Seeded oldest first, so the history lists them newest first.
const kClips = [
  'alpha deploy --prod --region eu-west-3',
  'bravo meeting notes for thursday',
  'charlie invoice 2026-114 paid',
  'delta ssh user@build-server.example.org',
];

async function readClipboard() {
  const r = await runTool('xclip', ['-o', '-selection', 'clipboard']);
  return r.code === 0 ? r.stdout : null;
}

describe('the quick-paste overlay opened by the global shortcut', kTestTimeout, () => {
  let session;
  let driver;
  let window;
  const ids = new Map();
  let imageId;
  let entryCount = 0;

  const script = (body, ...args) => driver.executeScript(body, ...args);
  const overlayRowIds = () =>
    script('return [...document.querySelectorAll("[data-palette-row]")].map((e) => e.dataset.testid)');
  const rowTexts = () =>
    script('return [...document.querySelectorAll("[data-palette-row]")].map((e) => e.innerText.replace(/\\s+/g, " ").trim())');

  async function attach(newSession) {
    session = newSession;
    driver = session.driver;
    window = await session.mainWindow();
  }

  // Reloads the page so that it reads the store and the settings afresh, then hides the window.
  async function reloadAndHide() {
    await session.openPage('history');
    await session.call('plugin:window|hide', { label: 'main' });
    await waitForMapState(window, false);
  }

  // With `front` in front, presses the shortcut: the window comes up with the overlay, the focus
  // in its field both for the X server and in the page.
  async function openWithShortcut(front) {
    await front.activate();
    await xdotool('key', 'ctrl+shift+space');
    await waitForMapState(window, true);
    await waitFor(async () => Number((await xdotool('getactivewindow')).trim()) === window, {
      what: 'the main window to hold the keyboard',
    });
    await waitFor(
      () =>
        script(`const el = document.activeElement;
                return document.hasFocus() && el !== null && el.dataset.testid === 'overlay-search-input' &&
                  document.querySelector('[data-testid="quick-paste-overlay"]') !== null;`),
      { what: 'the focus in the overlay field' },
    );
  }

  // Types into the overlay's field as the keyboard would, and waits for the field to hold it all.
  async function typeKeys(text) {
    const before = await script('return document.activeElement.value');
    await xdotool('type', '--delay', 40, text);
    await waitFor(async () => (await script('return document.activeElement.value')) === before + text, {
      what: `the field to hold "${before + text}"`,
    });
  }

  // Waits for the rows to be those `expected` tells (a predicate over the row test ids).
  async function waitForRows(expected, what) {
    let last = [];
    return waitFor(
      async () => {
        last = await overlayRowIds();
        return expected(last) ? last : null;
      },
      { what },
    ).catch((e) => {
      throw new Error(`${e.message} (rows: ${last.join(', ')})`);
    });
  }

  const newEntry = () => startEntry(`brimel-e2e-front-${++entryCount}`);

  before(async () => {
    await attach(await startSession('quick-paste', { skipOnboarding: true }));
    await session.call('dev_reset_test_db');
    for (const content of kClips) ids.set(content, (await session.call('dev_seed_test_clip', { content })).id);
    await session.call('create_vault_item', {
      title: 'Signature mail',
      content: 'Bien cordialement,\nCamille',
      folder: 'General',
      shortcut: 'sig',
      itemType: 'snippet',
    });
    await reloadAndHide();
  });
  after(async () => {
    await session?.quit();
  });

  test('typing filters, Enter copies, hides the window and pastes into the program in front', async () => {
    const entry = await newEntry();
    try {
      await openWithShortcut(entry);
      // Empty text: the newest first.
      await waitForRows((rows) => rows.length === kClips.length, 'every clip listed');
      assert.deepEqual(await overlayRowIds(), [...kClips].reverse().map((c) => `overlay-clip-${ids.get(c)}`));
      await session.screenshot('search-empty');

      await typeKeys('invoice');
      const target = `overlay-clip-${ids.get(kClips[2])}`;
      await waitForRows((rows) => rows.length === 1 && rows[0] === target, 'the one matching clip');
      assert.equal(await script('return document.activeElement.value'), 'invoice');
      await session.screenshot('search-typed');

      await xdotool('key', 'Return');
      await waitForMapState(window, false);
      assert.equal(await readClipboard(), kClips[2]);
      await waitFor(async () => (await entry.selection()) === kClips[2], { what: 'the paste in the program in front' });
      assert.equal(await entry.typed(), kClips[2]);
    } finally {
      entry.stop();
    }
  });

  test('arrows choose another row, and the clip pasted from the overlay is remembered', async () => {
    const entry = await newEntry();
    try {
      await openWithShortcut(entry);
      await typeKeys('eu-west');
      const target = `overlay-clip-${ids.get(kClips[0])}`;
      await waitForRows((rows) => rows[0] === target, 'the alpha clip first');
      // Down then Up lands on the first row again, whatever the number of rows.
      await xdotool('key', 'Down', 'Up', 'Return');
      await waitForMapState(window, false);
      await waitFor(async () => (await entry.selection()) === kClips[0], { what: 'the alpha clip pasted' });
      assert.equal(await entry.typed(), kClips[0]);
      const table = JSON.parse(await script('return localStorage.getItem(arguments[0])', kFrecencyKey));
      assert.deepEqual(Object.keys(table), [ids.get(kClips[0]), ids.get(kClips[2])]);
      assert.equal(table[ids.get(kClips[0])].count, 1);
    } finally {
      entry.stop();
    }
  });

  test('Escape hides the window and pastes nothing, and the next opening takes the first key typed', async () => {
    const entry = await newEntry();
    const held = copyWithXclip('held before the overlay');
    try {
      await openWithShortcut(entry);
      await typeKeys('bravo');
      await waitForRows((rows) => rows[0] === `overlay-clip-${ids.get(kClips[1])}`, 'the bravo clip');
      await xdotool('key', 'Escape');
      await waitForMapState(window, false);
      assert.equal(await readClipboard(), 'held before the overlay');
      assert.equal(await textAfterOwnPaste(session, entry, 'held before the overlay'), 'held before the overlay');
      // The Escape that hid the window was released over another program: no key is lost.
      const next = await newEntry();
      try {
        await openWithShortcut(next);
        await typeKeys('b');
        await xdotool('key', 'Escape');
        await waitForMapState(window, false);
      } finally {
        next.stop();
      }
    } finally {
      held.stop();
      entry.stop();
    }
  });

  test('after a click on a chip the field has the focus again: the keys typed next narrow the rows', async () => {
    const pinned = ids.get(kClips[1]);
    await session.call('star_clip', { clipId: pinned, starred: true });
    await reloadAndHide();
    const entry = await newEntry();
    try {
      await openWithShortcut(entry);
      await (await session.find('quick-paste-chip-pinned')).click();
      await waitForRows((rows) => rows.length === 1 && rows[0] === `overlay-clip-${pinned}`, 'the pinned clip alone');
      await xdotool('type', '--delay', 40, 'bravo');
      await waitFor(async () => (await script('return document.activeElement?.dataset.testid')) === 'overlay-search-input', {
        what: 'the focus back in the field',
      });
      await waitFor(async () => (await script('return document.activeElement.value')) === 'bravo', {
        what: 'the field to hold what was typed after the chip',
      });
      await session.screenshot('chip-then-typed');
      await xdotool('key', 'Escape');
      await waitForMapState(window, false);
    } finally {
      entry.stop();
      await session.call('star_clip', { clipId: pinned, starred: false });
      await reloadAndHide();
    }
  });

  test('"/" lists the four generators then the snippets, and "/uuid" pastes a version 4 UUID', async () => {
    const entry = await newEntry();
    try {
      await openWithShortcut(entry);
      await typeKeys('/');
      await waitForRows((rows) => rows.length === 5, 'the generators and the snippet');
      const texts = await rowTexts();
      assert.deepEqual(
        texts.slice(0, 4).map((t) => /^gen (.*) \/\w+$/.exec(t)?.[1]),
        ['UUID v4', 'Date ISO', 'Heure', 'Timestamp'],
      );
      assert.match(texts[4], /^snip Signature mail Bien cordialement, \/sig$/);
      await session.screenshot('shortcut-mode');

      await typeKeys('uuid');
      await waitForRows((rows) => rows.length === 1, 'the UUID generator alone');
      await xdotool('key', 'Return');
      await waitForMapState(window, false);
      const value = await readClipboard();
      assert.match(value, kUuidV4);
      await waitFor(async () => (await entry.selection()) === value, { what: 'the UUID pasted' });
      assert.equal(await entry.typed(), value);
    } finally {
      entry.stop();
    }
  });

  test('a snippet made on the vault page after an opening is offered by "/" at the next one', async () => {
    // The overlay has been opened by the tests above; the page has not been loaded since.
    await session.call('show_main_window');
    await waitForMapState(window, true);
    const coffre = By.xpath('//*[@data-testid="sidebar"]//nav//button[.//span[normalize-space()="Coffre"]]');
    await (await session.find(coffre, { timeout: 20000 })).click();
    await (await session.find('new-snippet', { timeout: 20000 })).click();
    const editor = await session.find('snippet-editor', { timeout: 20000 });
    await waitFor(async () => (await driver.switchTo().activeElement().getAttribute('data-testid')) === 'snippet-title', {
      what: 'the title field to take the focus',
    });
    for (const [id, text] of Object.entries({ title: 'Adresse bureau', shortcut: 'adr', content: '12 rue des Lilas' })) {
      await (await session.find(`snippet-${id}`, { timeout: 20000 })).sendKeys(text);
    }
    await (await session.find('snippet-submit', { timeout: 20000 })).click();
    await driver.wait(until.stalenessOf(editor), 20000);
    const made = (await session.call('get_vault_items', { folder: null })).find((s) => s.title === 'Adresse bureau');
    assert.ok(made, 'the snippet is stored');
    await session.call('plugin:window|hide', { label: 'main' });
    await waitForMapState(window, false);

    const entry = await newEntry();
    try {
      await openWithShortcut(entry);
      await typeKeys('/');
      await waitForRows((rows) => rows.length === 6, 'the generators and both snippets');
      const snippetRows = (await rowTexts()).slice(4);
      assert.equal(snippetRows.length, 2);
      assert.ok(snippetRows.some((t) => /^snip Adresse bureau 12 rue des Lilas \/adr$/.test(t)), snippetRows.join(' | '));
      await session.screenshot('shortcut-mode-new-snippet');

      await typeKeys('adr');
      await waitForRows((rows) => rows.length === 1, 'the new snippet alone');
      await xdotool('key', 'Return');
      await waitForMapState(window, false);
      assert.equal(await readClipboard(), '12 rue des Lilas');
      await waitFor(async () => (await entry.selection()) === '12 rue des Lilas', { what: 'the snippet pasted' });
      assert.equal(await entry.typed(), '12 rue des Lilas');
    } finally {
      // An overlay left open would keep its text for the next test's opening.
      if (await script('return document.querySelector(\'[data-testid="quick-paste-overlay"]\') !== null')) {
        await xdotool('key', 'Escape');
        await waitForMapState(window, false);
      }
      entry.stop();
    }
  });

  test('">" lists the actions', async () => {
    const entry = await newEntry();
    try {
      await openWithShortcut(entry);
      await typeKeys('>');
      const rows = await waitForRows((r) => r.length > 3 && r.every((id) => id.startsWith('overlay-action-')), 'the actions');
      assert.ok(rows.includes('overlay-action-open-settings'), rows.join(', '));
      await session.screenshot('action-mode');
      await xdotool('key', 'Escape');
      await waitForMapState(window, false);
    } finally {
      entry.stop();
    }
  });

  test('an image copied in another program shows its picture in its row', async () => {
    const entry = await newEntry();
    const file = path.join(session.sandbox.tmp, 'overlay.png');
    const [width, height] = [48, 32];
    const rgba = Buffer.alloc(width * height * 4);
    for (let i = 0; i < width * height; i++) rgba.set([(i * 7) % 256, 120, 200 - (i % 100), 255], i * 4);
    fs.writeFileSync(file, encodePng(width, height, rgba));
    await session.listen('clip-added');
    const image = copyImageWithXclip(file);
    try {
      const [clip] = await session.waitForEvents('clip-added', 1);
      assert.equal(clip.content_type, 'image');
      imageId = clip.id;
      await openWithShortcut(entry);
      const row = `overlay-clip-${imageId}`;
      await waitForRows((rows) => rows.includes(row), 'the image row');
      const size = await waitFor(
        () =>
          script(
            `const img = document.querySelector('[data-testid="' + arguments[0] + '"] img');
             return img && img.complete && img.naturalWidth > 0 ? [img.naturalWidth, img.naturalHeight] : null;`,
            row,
          ),
        { what: 'the thumbnail to load' },
      );
      assert.deepEqual(size, [width, height]);
      await session.screenshot('image-row');
      await xdotool('key', 'Escape');
      await waitForMapState(window, false);
    } finally {
      image.stop();
      entry.stop();
    }
  });

  test('with auto-paste off, Enter copies and hides but pastes nothing', async () => {
    await session.call('set_setting', { key: 'auto_paste', value: 'false' });
    await reloadAndHide();
    const entry = await newEntry();
    try {
      await openWithShortcut(entry);
      await typeKeys('thursday');
      await waitForRows((rows) => rows.length === 1 && rows[0] === `overlay-clip-${ids.get(kClips[1])}`, 'the bravo clip');
      await xdotool('key', 'Return');
      await waitForMapState(window, false);
      assert.equal(await readClipboard(), kClips[1]);
      assert.equal(await textAfterOwnPaste(session, entry, kClips[1]), kClips[1]);
    } finally {
      entry.stop();
      await session.call('set_setting', { key: 'auto_paste', value: 'true' });
    }
  });

  test('the paste ranking outlives a restart of the program', async () => {
    const before = await script('return localStorage.getItem(arguments[0])', kFrecencyKey);
    assert.ok(before, 'a ranking is stored');
    const sandbox = session.sandbox;
    await session.quit({ keepSandbox: true });
    session = undefined;
    await attach(await startSession('quick-paste', { sandbox }));
    assert.equal(await script('return localStorage.getItem(arguments[0])', kFrecencyKey), before);
    await reloadAndHide();

    const entry = await newEntry();
    try {
      await openWithShortcut(entry);
      const rows = await waitForRows((r) => r.length >= kClips.length, 'the clips listed');
      // The pasted clips first, the latest paste first at equal counts; then the newest first.
      const expected = [kClips[1], kClips[0], kClips[2]].map((c) => `overlay-clip-${ids.get(c)}`);
      assert.deepEqual(rows.slice(0, 3), expected);
      await session.screenshot('ranking-after-restart');
      await xdotool('key', 'Escape');
      await waitForMapState(window, false);
    } finally {
      entry.stop();
    }
  });
});
