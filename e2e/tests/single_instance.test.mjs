// One program per data folder. A second start on the same folders (a second double click on the
// launcher, a start by hand after the one at log-on) shows the running program's window and ends
// with 0, so every copy is stored once; when it cannot reach the running one, it says so on
// standard error and in a desktop notice. Programs on folders of their own run side by side, and
// a killed program's lock stops no later start.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  copyWithXclip,
  makeSandbox,
  mainWindowOf,
  processAlive,
  runTool,
  sessionDatabaseFile,
  startInSandbox,
  startNotificationServer,
  startProgram,
  startSession,
  trayIconCentre,
  waitFor,
  waitForMapState,
  within,
  xdotool,
} from '../lib/session.mjs';

const kTestTimeout = { timeout: 180000 };
// A second start asks and ends; it never opens the database.
const kSecondStartEndsMs = 30000;
const kShownLine = '[app] Brimel is already running: its window is shown';
const kAlreadyRunningNotice = {
  summary: 'Brimel',
  body: 'Brimel est deja lance : ouvrez-le depuis son icone dans la zone de notification',
};

// The window mapped and holding the keyboard, as the tray's "Ouvrir Brimel" leaves it.
async function shownInFront(window) {
  await waitForMapState(window, true);
  await waitFor(async () => Number((await xdotool('getactivewindow')).trim()) === window, {
    what: 'the window to hold the keyboard',
  });
}

async function secondStartEnds(start) {
  const ended = await within(start.exited, 'the second start to end', kSecondStartEndsMs);
  assert.deepEqual(ended, { code: 0, signal: null }, start.logLines().join('\n'));
}

describe('a second start on the same folders', kTestTimeout, () => {
  let notices;
  let session;
  let window;
  let dbFile;

  const hideWindow = async () => {
    await session.call('plugin:window|hide', { label: 'main' });
    await waitForMapState(window, false);
  };
  const storedCopies = async (text) => {
    const r = await runTool('sqlite3', ['-readonly', '-cmd', '.timeout 10000', dbFile,
      `SELECT COUNT(*) FROM clips WHERE content = '${text}'`]);
    assert.equal(r.code, 0, r.stderr);
    return Number(r.stdout.trim());
  };

  before(async () => {
    notices = await startNotificationServer();
    session = await startSession('single-instance');
    window = await session.mainWindow();
    dbFile = sessionDatabaseFile(session);
  });
  after(async () => {
    await session?.quit();
    await notices?.stop();
  });

  test('ends at once with 0 and brings the running one\'s window up', async () => {
    await hideWindow();
    const second = startInSandbox(session.sandbox, 'second');
    await secondStartEnds(second);
    assert.ok(second.logLines().includes(kShownLine), second.logLines().join('\n'));
    await shownInFront(window);
    assert.ok(processAlive(session.pid), 'the first program runs on');
    assert.equal(await session.call('dev_is_test_mode'), true, 'and answers');
    await session.screenshot('shown-by-second-start');
    assert.deepEqual(notices.notices(), [], 'a start that showed the window tells nothing more');
  });

  test('one copy is one clip, with two starts', async () => {
    const second = startInSandbox(session.sandbox, 'another');
    await secondStartEnds(second);
    // A copy made while the program's own window is in front is not taken.
    await hideWindow();
    const text = `copied once with two starts ${process.pid}`;
    const copy = copyWithXclip(text);
    try {
      await waitFor(async () => (await storedCopies(text)) > 0, { what: 'the copy in the database' });
    } finally {
      copy.stop();
    }
    assert.equal(await storedCopies(text), 1);
  });

  test('programs on folders of their own both run', async () => {
    const other = await startProgram('single-instance-other', { testMode: true });
    try {
      await trayIconCentre(other.pid);
      assert.ok(processAlive(other.pid));
      assert.ok(processAlive(session.pid));
      assert.ok(!other.logLines().some((l) => l.includes('already running')), other.logLines().join('\n'));
      assert.equal(await session.call('dev_is_test_mode'), true);
    } finally {
      await other.stop();
    }
  });
});

describe('a second start that cannot reach the running one', kTestTimeout, () => {
  let notices;
  let sandbox;
  let holder;

  before(async () => {
    notices = await startNotificationServer();
    sandbox = makeSandbox('single-instance-unreachable', { testMode: false });
    // A program that holds the folder's lock and listens nowhere, as one still starting does.
    fs.mkdirSync(sandbox.appFolder, { recursive: true, mode: 0o700 });
    const lock = path.join(sandbox.appFolder, 'brimel.lock');
    holder = spawn('flock', [lock, 'sleep', '600'], { stdio: 'ignore' });
    await waitFor(async () => (await runTool('flock', ['-n', lock, 'true'])).code === 1, { what: 'the lock to be held' });
  });
  after(async () => {
    holder?.kill('SIGKILL');
    await sandbox?.remove();
    await notices?.stop();
  });

  test('says that Brimel runs already, in a line and a notice, and ends with 0', async () => {
    const second = startInSandbox(sandbox, 'second');
    await secondStartEnds(second);
    const lines = second.logLines();
    assert.ok(
      lines.some((l) => l.startsWith('[app] Brimel is already running; its window could not be shown: could not reach it at ')),
      lines.join('\n'),
    );
    await waitFor(() => notices.notices().length > 0, { what: 'the desktop notice' });
    assert.deepEqual(notices.notices(), [kAlreadyRunningNotice]);
    assert.ok(!fs.existsSync(path.join(sandbox.appFolder, 'brimel.db')), 'the database was never opened');
  });
});

describe('a lock left by a killed program', kTestTimeout, () => {
  let sandbox;
  const programs = [];

  before(() => {
    sandbox = makeSandbox('single-instance-killed', { testMode: false });
  });
  after(async () => {
    for (const program of programs) await program.stop('SIGKILL');
    await sandbox?.remove();
  });

  test('stops no later start, which then answers second starts itself', async () => {
    const killed = startInSandbox(sandbox, 'killed');
    programs.push(killed);
    await trayIconCentre(killed.pid);
    await killed.stop('SIGKILL');
    for (const file of ['brimel.lock', 'brimel.sock']) {
      assert.ok(fs.existsSync(path.join(sandbox.appFolder, file)), `${file} is left behind`);
    }

    const next = startInSandbox(sandbox, 'next');
    programs.push(next);
    await trayIconCentre(next.pid);
    assert.ok(processAlive(next.pid));
    assert.ok(!next.logLines().some((l) => l.includes('already running')), next.logLines().join('\n'));

    const window = await mainWindowOf(next.pid);
    await waitForMapState(window, false);
    const third = startInSandbox(sandbox, 'third');
    await secondStartEnds(third);
    assert.ok(third.logLines().includes(kShownLine), third.logLines().join('\n'));
    await shownInFront(window);

    assert.deepEqual(await next.stop('SIGTERM'), { code: 0, signal: null });
  });
});

describe('two starts at once, as a double click on the launcher makes', kTestTimeout, () => {
  let sandbox;
  const programs = [];

  before(() => {
    sandbox = makeSandbox('single-instance-double-click', { testMode: false });
  });
  after(async () => {
    for (const program of programs) await program.stop('SIGKILL');
    await sandbox?.remove();
  });

  test('leave one program running, whose window the second start shows once it listens', async () => {
    const first = startInSandbox(sandbox, 'first');
    programs.push(first);
    // The second comes while the first is still starting: it holds the lock but listens nowhere yet.
    const lock = path.join(sandbox.appFolder, 'brimel.lock');
    await waitFor(async () => fs.existsSync(lock) && (await runTool('flock', ['-n', lock, 'true'])).code === 1, {
      what: 'the first program to hold the lock',
      interval: 20,
    });
    const second = startInSandbox(sandbox, 'second');
    programs.push(second);
    await secondStartEnds(second);
    assert.ok(second.logLines().includes(kShownLine), second.logLines().join('\n'));
    assert.ok(processAlive(first.pid), 'the first program runs on');
    await shownInFront(await mainWindowOf(first.pid));
  });
});
