// Copies made in another program while the database refuses every new clip (as a full disk or a
// read-only file system would): each failure is written to the log, the user is told once by a
// desktop notice, and told again once a copy is stored. Copies made while the database is slow to
// take them (a trim of a long history, another program holding its write lock) are all stored:
// the X clipboard keeps only the last copy, so one not read before the next is lost. The notices
// reach a notification service of the test's own on the session bus.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { spawn } from 'node:child_process';

import {
  copyWithXclip,
  runTool,
  sessionDatabaseFile,
  sleep,
  startNotificationServer,
  startSession,
  waitFor,
} from '../lib/session.mjs';
import { startZenity } from '../lib/zenity.mjs';

const kTestTimeout = { timeout: 180000 };
const kRefusal = 'refused by the e2e test';
const kFailedLine = `[clipboard] DB insert error: ${kRefusal}`;
const kFailing = { summary: 'Brimel', body: `Les copies ne sont plus enregistrees : ${kRefusal}` };
const kStoredAgain = { summary: 'Brimel', body: 'Les copies sont de nouveau enregistrees' };
const kLongHistory = 100000;
const kHistoryLimit = 500;

// Holds the write lock of the database `file` for `seconds` in a transaction of its own, as a
// backup tool does; `lines()` tells "locked" once it has it and "released" once it let go.
function holdWriteLock(file, seconds) {
  const script = [
    'import sqlite3, sys, time',
    'db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)',
    "db.execute('BEGIN IMMEDIATE')",
    "print('locked', flush=True)",
    'time.sleep(float(sys.argv[2]))',
    "db.execute('COMMIT')",
    "print('released', flush=True)",
  ].join('\n');
  const child = spawn('python3', ['-c', script, file, String(seconds)], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let errors = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => (out += chunk));
  child.stderr.on('data', (chunk) => (errors += chunk));
  const exited = new Promise((resolve) => child.on('exit', resolve));
  return {
    lines: () => out.split('\n').filter(Boolean),
    errors: () => errors,
    exited,
  };
}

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
  // Copies each text in another program `gapMs` after the last, as a user copying quickly does;
  // the last stays on the clipboard until `stop()`.
  async function copyInTurn(texts, gapMs) {
    let copy;
    for (const [i, text] of texts.entries()) {
      if (i > 0) await sleep(gapMs);
      const next = copyWithXclip(text);
      copy?.stop();
      copy = next;
    }
    return copy;
  }
  // Waits until the history holds every one of `texts`, and answers those it holds, oldest first.
  async function storedInOrder(texts, what) {
    const held = async () => (await clips()).map((c) => c.content).filter((c) => texts.includes(c)).reverse();
    await waitFor(async () => (await held()).length === texts.length, { what }).catch(() => {});
    return held();
  }
  async function count(query) {
    const r = await runTool('sqlite3', ['-readonly', '-cmd', '.timeout 10000', dbFile, query]);
    assert.equal(r.code, 0, `sqlite3 ${query}: ${r.stderr.trim()}`);
    return Number(r.stdout.trim());
  }
  const insertErrors = () => logLines().filter((l) => l.startsWith('[clipboard] DB insert error'));

  before(async () => {
    notices = await startNotificationServer();
    session = await startSession('capture-store-faults');
    dbFile = sessionDatabaseFile(session);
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

  test('are kept while a trim of a long history runs, and all stored', async () => {
    await sql(
      `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${kLongHistory}) ` +
        'INSERT INTO clips (id, content, content_type, created_at) ' +
        "SELECT printf('long-%06d', i), 'an older clip ' || i || ': ' || hex(randomblob(24)), 'text', i FROM n",
    );
    await sql(`UPDATE settings SET value = '${kHistoryLimit}' WHERE key = 'history_limit'`);
    const errorsBefore = insertErrors().length;
    const noticesBefore = notices.notices().length;

    // The first copy starts the trim of the whole history; the others come while it runs.
    const copies = Array.from({ length: 9 }, (_, i) => `copied during the trim ${i + 1}`);
    const last = await copyInTurn(copies, 150);
    try {
      assert.deepEqual(await storedInOrder(copies, 'the copies made during the trim'), copies);
    } finally {
      last.stop();
    }
    await waitFor(async () => (await count('SELECT COUNT(*) FROM clips')) === kHistoryLimit, {
      what: `the history trimmed to ${kHistoryLimit} clips`,
    });
    assert.deepEqual(await storedInOrder(copies, 'the copies after the trim'), copies, 'the trim keeps the newest');
    assert.deepEqual(insertErrors().slice(errorsBefore), []);
    assert.equal(notices.notices().length, noticesBefore, 'nothing to tell');
  });

  test('are kept while another program holds the write lock, and stored in order', async () => {
    const errorsBefore = insertErrors().length;
    const noticesBefore = notices.notices().length;
    const backup = holdWriteLock(dbFile, 3);
    await waitFor(() => backup.lines().includes('locked') || backup.errors(), { what: 'the write lock of the backup' });
    assert.deepEqual(backup.lines(), ['locked'], backup.errors());

    const copies = Array.from({ length: 5 }, (_, i) => `copied under the lock ${i + 1}`);
    const last = await copyInTurn(copies, 400);
    try {
      assert.deepEqual(backup.lines(), ['locked'], 'every copy is made while the lock is held');
      assert.deepEqual(await storedInOrder(copies, 'the copies made under the lock'), copies);
    } finally {
      last.stop();
    }
    assert.equal(await backup.exited, 0, backup.errors());
    assert.deepEqual(insertErrors().slice(errorsBefore), []);
    assert.equal(notices.notices().length, noticesBefore, 'nothing to tell');
  });
});
