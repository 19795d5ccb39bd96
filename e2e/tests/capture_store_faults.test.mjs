// Copies made in another program while the database refuses every new clip (as a full disk or a
// read-only file system would): each failure is written to the log, the user is told once by a
// desktop notice, and told again once a copy is stored. The notices reach a notification service
// of the test's own on the session bus.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { copyWithXclip, runTool, startNotificationServer, startSession, waitFor } from '../lib/session.mjs';
import { startZenity } from '../lib/zenity.mjs';

const kTestTimeout = { timeout: 180000 };
const kRefusal = 'refused by the e2e test';
const kFailedLine = `[clipboard] DB insert error: ${kRefusal}`;
const kFailing = { summary: 'Brimel', body: `Les copies ne sont plus enregistrees : ${kRefusal}` };
const kStoredAgain = { summary: 'Brimel', body: 'Les copies sont de nouveau enregistrees' };

describe('copies that cannot be stored', kTestTimeout, () => {
  let notices;
  let session;
  let source;
  let dbFile;

  const clips = () => session.call('get_clips', { projectId: null, limit: 500 });
  const logLines = () => fs.readFileSync(session.sandbox.logFile, 'utf8').split('\n');
  const failedLines = () => logLines().filter((l) => l === kFailedLine);
  async function sql(statement) {
    // The program may be writing at that moment: wait for its lock rather than fail.
    const r = await runTool('sqlite3', ['-cmd', '.timeout 10000', dbFile, statement]);
    assert.equal(r.code, 0, `sqlite3 ${statement}: ${r.stderr.trim()}`);
  }
  // Copies `text` in another program and waits until `done()` answers something.
  async function copyUntil(text, done, what) {
    const copy = copyWithXclip(text);
    try {
      return await waitFor(done, { what });
    } finally {
      copy.stop();
    }
  }
  const stored = (text) => async () => (await clips()).find((c) => c.content === text);

  before(async () => {
    notices = await startNotificationServer();
    session = await startSession('capture-store-faults');
    dbFile = path.join(session.sandbox.tmp, 'brimel-e2e', 'brimel.db');
    // Copies are captured only while another program is in front.
    source = await startZenity('brimel-e2e-store-faults-source', ['--info', '--text=another program']);
    await source.activate();
  });
  after(async () => {
    source?.stop();
    if (session) {
      await session.screenshot('last').catch(() => {});
      await session.quit();
    }
    await notices?.stop();
  });

  test('are each written to the log, told once, and their end is told once', async () => {
    await copyUntil('stored before the fault', stored('stored before the fault'), 'the first clip');
    const storedBefore = await clips();

    await sql(`CREATE TRIGGER e2e_refuse_clips BEFORE INSERT ON clips BEGIN SELECT RAISE(ABORT, '${kRefusal}'); END`);
    const copies = ['refused first', 'refused second', 'refused third'];
    for (const [i, text] of copies.entries()) {
      await copyUntil(text, () => failedLines().length > i, `the line ${JSON.stringify(kFailedLine)} for ${text}`);
    }
    assert.equal(failedLines().length, copies.length, 'every failure is written to the log');
    assert.deepEqual((await clips()).map((c) => c.id), storedBefore.map((c) => c.id), 'nothing is stored meanwhile');

    await sql('DROP TRIGGER e2e_refuse_clips');
    const later = 'stored once the fault is gone';
    await copyUntil(later, stored(later), 'the clip after the fault');
    // Each notice is answered before the program goes on, so the one of the stored copy comes after
    // any the failures brought.
    await waitFor(() => notices.notices().length >= 2, { what: 'two desktop notices' });
    assert.deepEqual(notices.notices(), [kFailing, kStoredAgain]);
  });
});
