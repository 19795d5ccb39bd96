// The program while another program holds the desktop clipboard and never answers for it (a hung
// program): the watcher's read gives up with its text while the page goes on answering, nothing
// stored is lost, the program's own copies still reach the clipboard, once the owner is gone the
// next copy is captured, and a copy made in another program while the owner hangs ends the wait
// and is stored.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { copyWithXclip, holdClipboardSilently, kWaitMs, startSession, waitFor, within } from '../lib/session.mjs';
import { startZenity } from '../lib/zenity.mjs';

const kTestTimeout = { timeout: 180000 };
// What the watcher writes when a read gives up on an owner that does not answer (its bound is 10 s).
const kGaveUpLine = '[clipboard] read failed: the clipboard owner did not answer within 10000 ms';
// A read gives up after 10 s, and a pass reads text and then image: the copy made once the owner is
// gone may wait for the rest of such a pass.
const kAfterTheOwnerMs = 45000;

function clipboardText() {
  return new Promise((resolve, reject) => {
    execFile('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'utf8', timeout: kWaitMs }, (error, stdout) =>
      error ? reject(error) : resolve(stdout),
    );
  });
}

describe('the program while another program holds the clipboard without answering', kTestTimeout, () => {
  let session;
  let source;

  const clips = () => session.call('get_clips', { projectId: null, limit: 500 });
  const ids = (list) => list.map((c) => c.id).sort();
  const logLines = () => fs.readFileSync(session.sandbox.logFile, 'utf8').split('\n');
  const gaveUp = () => logLines().filter((l) => l === kGaveUpLine).length;
  async function copyAndWait(text, timeout = kWaitMs) {
    const copy = copyWithXclip(text);
    try {
      return await waitFor(async () => (await clips()).find((c) => c.content === text), {
        timeout,
        what: `a clip with the content ${JSON.stringify(text)}`,
      });
    } finally {
      copy.stop();
    }
  }

  before(async () => {
    session = await startSession('clipboard-faults');
    // Copies are captured only while another program is in front.
    source = await startZenity('brimel-e2e-faults-source', ['--info', '--text=another program']);
    await source.activate();
  });
  after(async () => {
    source?.stop();
    if (session) {
      await session.screenshot('last').catch(() => {});
      await session.quit();
    }
  });

  test('a read gives up with its text while the page answers, nothing is lost, and the next copy is captured', async () => {
    await copyAndWait('stored before the hang');
    const stored = await clips();
    const gaveUpBefore = gaveUp();

    const owner = await holdClipboardSilently();
    try {
      // The watcher has asked the owner and waits for its answer.
      await waitFor(() => owner.requests().length > 0, { what: 'the watcher to ask the silent owner' });
      const listed = await within(clips(), 'get_clips while a read waits on the silent owner');
      assert.deepEqual(ids(listed), ids(stored));
      assert.equal(gaveUp(), gaveUpBefore, 'the page answered while the read was still waiting');

      await waitFor(() => gaveUp() > gaveUpBefore, { what: `the line ${JSON.stringify(kGaveUpLine)}` });
      assert.deepEqual(ids(await clips()), ids(stored), 'nothing stored is lost');
    } finally {
      await owner.stop();
    }

    const next = await copyAndWait('copied once the owner is gone', kAfterTheOwnerMs);
    assert.equal(next.content_type, 'text');
    assert.deepEqual(ids(await clips()), ids([...stored, next]));
  });

  test("the program's own copy reaches the clipboard while another owner hangs", async () => {
    const stored = await clips();
    const gaveUpBefore = gaveUp();
    const owner = await holdClipboardSilently();
    try {
      await waitFor(() => owner.requests().length > 0, { what: 'the watcher to ask the silent owner' });
      const text = 'copied by the program « é » during the hang';
      assert.equal(await within(session.call('copy_to_clipboard', { content: text }), 'copy_to_clipboard'), null);
      assert.equal(gaveUp(), gaveUpBefore, 'the copy was made while the read was still waiting');
      assert.equal(await clipboardText(), text);
    } finally {
      await owner.stop();
    }
    const next = await copyAndWait('copied after the own copy', kAfterTheOwnerMs);
    const now = ids(await clips());
    for (const id of ids([...stored, next])) assert.ok(now.includes(id), `clip ${id} is still there`);
  });

  test('each copy made in another program while a read waits on the silent owner is stored', async () => {
    const texts = ['first copy during a hang', 'second copy during a hang', 'third copy during a hang'];
    const gaveUpBefore = gaveUp();
    for (const text of texts) {
      const owner = await holdClipboardSilently();
      try {
        await waitFor(() => owner.requests().length > 0, { what: 'the watcher to ask the silent owner' });
        const copy = copyWithXclip(text);
        try {
          // A read that waited its bound out on the silent owner read nothing while the owner hung:
          // the copy goes as the user's next copy would replace it.
          await waitFor(
            async () => gaveUp() > gaveUpBefore || (await clips()).some((c) => c.content === text),
            { what: `a clip with the content ${JSON.stringify(text)}, or the line ${JSON.stringify(kGaveUpLine)}` },
          );
        } finally {
          copy.stop();
        }
      } finally {
        await owner.stop();
      }
    }
    const contents = (await clips()).map((c) => c.content);
    assert.deepEqual(texts.filter((t) => !contents.includes(t)), [], 'every copy is stored');
  });
});
