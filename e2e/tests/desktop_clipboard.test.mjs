// The program on the real desktop clipboard: copies made in other programs become clips named
// after the window in front (texts and PNG images, with their files), copies made while the
// program's own window is in front do not, a password its manager marks as one is kept as an
// expiring secret, the program's own copies can be read by other programs,
// simulate_paste types Ctrl+V into another program's text field, and what stays on the clipboard
// is read once.

import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  copyImageWithXclip,
  copyWithXclip,
  kWaitMs,
  offerMarkedPassword,
  sleep,
  startSession,
  waitFor,
  waitForMapState,
  within,
  xdotool,
} from '../lib/session.mjs';
import { decodePng, encodePng } from '../lib/png.mjs';
import { startEntry, startZenity } from '../lib/zenity.mjs';

const kTestTimeout = { timeout: 180000 };

function fixturePixels(width, height) {
  const rgba = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      rgba.set([20 + x * 30, 10 + y * 40, 200 - x * 10 - y * 5, 255 - (y * width + x) * 7], i);
    }
  }
  return rgba;
}

// ---------------------------------------------------------------------------------------------
// Other programs.

// Runs a tool and answers its standard output as bytes.
function toolBytes(file, args) {
  return new Promise((resolve, reject) => {
    execFile(file, args, { encoding: 'buffer', timeout: kWaitMs, maxBuffer: 64 << 20 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`${file} ${args.join(' ')} failed: ${stderr.toString().trim() || error.message}`));
      else resolve(stdout);
    });
  });
}

// Puts `text` on the clipboard until one program has read it, and answers when that happened:
// the watcher's read is the only one made while it is there.
function copyUntilReadOnce(text) {
  const child = spawn('xclip', ['-quiet', '-loops', '1', '-selection', 'clipboard', '-i'], {
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  child.stdin.end(text);
  return new Promise((resolve) => child.on('exit', resolve));
}

describe('the program on the desktop clipboard', kTestTimeout, () => {
  let session;
  let window;
  let source;

  const clips = () => session.call('get_clips', { projectId: null, limit: 500 });
  async function clipWithContent(content) {
    return waitFor(async () => (await clips()).find((c) => c.content === content), {
      what: `a clip with the content ${JSON.stringify(content)}`,
    });
  }

  before(async () => {
    session = await startSession('desktop-clipboard');
    window = await session.mainWindow();
    await session.listen('clip-added');
    source = await startZenity('brimel-e2e-source', ['--info', '--text=another program']);
  });
  after(async () => {
    source?.stop();
    if (session) {
      await session.screenshot('last').catch(() => {});
      await session.quit();
    }
  });

  test('a clip copied in another program arrives in the page as clip-added', async () => {
    // While the program's own window is in front its copies are not captured: hide it first.
    await session.call('plugin:window|hide', { label: 'main' });
    await waitForMapState(window, false);
    const copy = copyWithXclip('copied outside « ü »');
    try {
      const [clip] = await session.waitForEvents('clip-added', 1);
      assert.equal(clip.content, 'copied outside « ü »');
      assert.equal(clip.content_type, 'text');
    } finally {
      copy.stop();
    }
    await session.call('show_main_window');
    await waitForMapState(window, true);
  });

  test("a text copied while another program is in front is stored with that program's name", async (t) => {
    await source.activate();
    const text = 'copied in zenity\n  line two « ß » ✓';
    const copiedAt = Date.now();
    const copy = copyWithXclip(text);
    try {
      const clip = await clipWithContent(text);
      t.diagnostic(`stored ${Date.now() - copiedAt} ms after the copy`);
      assert.equal(clip.source_app, 'zenity');
      assert.equal(clip.content_type, 'text');
      assert.deepEqual(clip.tags, []);
    } finally {
      copy.stop();
    }
  });

  test('a password copied from a password manager, marked as one, is stored as a secret that expires', async () => {
    await source.activate();
    // Nothing in it looks like a secret: only the owner's mark tells.
    const password = 'correct horse battery staple « 7 »';
    const manager = await offerMarkedPassword(password);
    let clip;
    try {
      clip = await clipWithContent(password);
    } finally {
      await manager.stop();
    }
    assert.equal(clip.is_secret, true);
    assert.equal(clip.content_type, 'secret');
    assert.equal(clip.expires_at, clip.created_at + 30 * 60000, 'the default lifetime of secrets');
    assert.ok(manager.requests().includes('x-kde-passwordManagerHint'), `the hint was read: ${manager.requests()}`);
    const [added] = (await session.events('clip-added')).filter((c) => c.id === clip.id);
    assert.equal(added?.is_secret, true, 'the page was told it is a secret');
  });

  test("copies made while the program's own window is in front are not stored, then or later", async () => {
    await session.call('show_main_window');
    await waitForMapState(window, true);
    await xdotool('windowactivate', '--sync', window);
    // Each copy stays until the watcher has read it. The watcher looks at the window in front only
    // after its read, so each read also says that the pass before it is over: the third read, of
    // the same text, shows the second copy's pass done before another program comes to the front.
    await within(copyUntilReadOnce('own copy one'), 'the watcher to read the first own copy');
    await within(copyUntilReadOnce('own copy two'), 'the watcher to read the second own copy');
    await within(copyUntilReadOnce('own copy two'), "the watcher to end the second own copy's pass");
    await source.activate();
    await within(copyUntilReadOnce('own copy two'), 'the watcher to read the second copy again');
    const copy = copyWithXclip('after the own copies');
    try {
      await clipWithContent('after the own copies');
    } finally {
      copy.stop();
    }
    const contents = (await clips()).map((c) => c.content);
    assert.ok(!contents.includes('own copy one'), 'the first own copy is not stored');
    assert.ok(!contents.includes('own copy two'), 'the second own copy is not stored, not even later');
  });

  let imageClip;
  const [kWidth, kHeight] = [7, 5];

  test('an image copied in another program becomes an image clip with its PNG file', async () => {
    await source.activate();
    const file = path.join(session.sandbox.tmp, 'fixture.png');
    fs.writeFileSync(file, encodePng(kWidth, kHeight, fixturePixels(kWidth, kHeight)));
    const before = (await session.events('clip-added')).length;
    const copy = copyImageWithXclip(file);
    try {
      const events = await session.waitForEvents('clip-added', before + 1);
      imageClip = events[before];
    } finally {
      copy.stop();
    }
    assert.equal(imageClip.content_type, 'image');
    assert.deepEqual(imageClip.tags, ['screenshot']);
    assert.equal(imageClip.source_app, 'zenity');
    assert.equal(imageClip.content, `images/${imageClip.id}.png`);

    // Image files stay in the roaming data folder in test mode too.
    const stored = path.join(session.sandbox.dataHome, 'com.pellovara.brimel', 'brimel', imageClip.content);
    assert.ok(fs.existsSync(stored), `${stored} exists`);
    const picture = decodePng(fs.readFileSync(stored));
    assert.deepEqual([picture.width, picture.height], [kWidth, kHeight]);
    assert.deepEqual(picture.rgba, fixturePixels(kWidth, kHeight), 'the pixels, transparency included');
    assert.ok((await clips()).some((c) => c.id === imageClip.id), 'the clip is in the database');
  });

  test('copy_to_clipboard and copy_image_to_clipboard put what other programs read back', async () => {
    const text = 'line one\r\nligne deux « é »\n中文 🙂 ';
    assert.equal(await session.call('copy_to_clipboard', { content: text }), null);
    assert.equal((await toolBytes('xclip', ['-o', '-selection', 'clipboard'])).toString('utf8'), text);

    assert.ok(imageClip, 'the image clip of the test before');
    assert.equal(await session.call('copy_image_to_clipboard', { id: imageClip.id }), null);
    const targets = (await toolBytes('xclip', ['-o', '-selection', 'clipboard', '-t', 'TARGETS'])).toString('utf8');
    assert.ok(targets.split('\n').includes('image/png'), `image/png among the targets:\n${targets}`);
    const picture = decodePng(await toolBytes('xclip', ['-o', '-selection', 'clipboard', '-t', 'image/png']));
    assert.deepEqual([picture.width, picture.height], [kWidth, kHeight]);
    assert.deepEqual(picture.rgba, fixturePixels(kWidth, kHeight), 'the pixels, transparency included');
  });

  test("simulate_paste pastes the clipboard into another program's focused text field", async () => {
    // The program finds its fallback paster on its PATH, whose first folder is the sandbox's bin/:
    // one there that only records its call shows whether the keystrokes needed it.
    const fallbackLog = path.join(session.sandbox.dir, 'fallback-paste.txt');
    fs.writeFileSync(
      path.join(session.sandbox.dir, 'bin', 'xdotool'),
      `#!/bin/sh\necho "$*" >> '${fallbackLog}'\necho 'fallback not wanted' >&2\nexit 1\n`,
      { mode: 0o755 },
    );
    const entry = await startEntry('brimel-e2e-entry');
    try {
      const text = 'collé par Brimel « 42 »';
      assert.equal(await session.call('copy_to_clipboard', { content: text }), null);
      await entry.activate();
      assert.equal(await session.call('simulate_paste'), null);
      // The field asks the clipboard for the text once the keystrokes are in: it comes later.
      await waitFor(async () => (await entry.selection()) === text, { what: 'the paste in the field' });
      assert.equal(await entry.typed(), text);
      assert.equal(fs.existsSync(fallbackLog), false, 'the XTest keystrokes pasted without the fallback');
    } finally {
      entry.stop();
    }
  });

  let leftImage;

  test('an image left on the clipboard is read once, not at every pass', async () => {
    await source.activate();
    const file = path.join(session.sandbox.tmp, 'left.png');
    fs.writeFileSync(file, encodePng(3, 2, fixturePixels(3, 2)));
    const images = path.join(session.sandbox.dataHome, 'com.pellovara.brimel', 'brimel', 'images');
    const imageFiles = () => (fs.existsSync(images) ? fs.readdirSync(images) : []);
    const filesBefore = imageFiles().length;
    const before = (await session.events('clip-added')).length;
    leftImage = copyImageWithXclip(file);
    const events = await session.waitForEvents('clip-added', before + 1);
    assert.equal(events[before].content_type, 'image');
    const served = await waitFor(() => leftImage.served(), { what: 'xclip to tell the read of the image' });
    // Several passes (one every 500 ms) go by with the image still there. They leave no trace to
    // wait for: this waits for the transfers that should not come.
    await sleep(2500);
    assert.equal(leftImage.served(), served, 'no transfer after the first read');
    assert.equal((await session.events('clip-added')).length, before + 1);
    assert.equal(imageFiles().length, filesBefore + 1, 'one file written');
  });

  test('a text copied while nothing else changes is stored', async (t) => {
    // The image of the test before is still there, the same program in front: the watcher has
    // not read the clipboard for several passes.
    try {
      const copiedAt = Date.now();
      const copy = copyWithXclip('copied after a quiet while');
      try {
        await clipWithContent('copied after a quiet while');
        t.diagnostic(`stored ${Date.now() - copiedAt} ms after the copy`);
      } finally {
        copy.stop();
      }
    } finally {
      leftImage?.stop();
    }
  });
});
