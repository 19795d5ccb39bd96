// Crash safety of the stores: the program (test mode) is killed with SIGKILL at a random moment of
// its work, kTrials times, on one data folder kept across the trials. Meanwhile it captures texts
// copied in another program (xclip, a new unique text every 100–200 ms), saves a sensitive
// setting again and again through the page's bridge (each save is a commit of the encrypted
// secrets snapshot) and, in part of the trials, imports a bundle of clips of its own. After each
// kill:
//   1. it starts again, and nothing it printed since the trial began is other than the lines of
//      an ordinary start (kOrdinaryLines);
//   2. PRAGMA integrity_check on the database answers "ok";
//   3. every clip whose clip-added event the page had received before the kill is in the
//      database, and a bundle's clips are all there or none (all once its import had answered);
//   4. the secrets snapshot opens (native/tests/tools/secrets_dump, with the program's key) and
//      holds either what it held before the save in flight or what that save gave it, every other
//      entry as it was;
//   5. once it has started again, its folders hold the files of the stores and nothing else
//      (kStoreFiles): the snapshot and its salt; the database and, as it runs in WAL mode, its
//      -wal and -shm files, with the one-instance lock and socket beside it.
// 2 to 4 look at the files as the kill left them (copied aside while the program starts again).
//
// BRIMEL_CRASH_SEED replays a run (the seed is printed first); BRIMEL_CRASH_TRIALS sets the count.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { randomInt } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  buildDir,
  copyWithXclip,
  makeSandbox,
  processAlive,
  sleep,
  startSession,
  waitFor,
} from '../lib/session.mjs';

const kTrials = Number(process.env.BRIMEL_CRASH_TRIALS ?? 100);
const kSeed = process.env.BRIMEL_CRASH_SEED ? Number(process.env.BRIMEL_CRASH_SEED) : randomInt(2 ** 31);
const kTestTimeout = { timeout: 40 * 60 * 1000 };

// One of the six keys whose values go to the secrets store (secrets/secrets_store.cpp).
const kSecretKey = 'claude_api_key';
const kConfiguredMarker = '***configured***';
// Test mode lets the snapshots of this run be sealed with a small scrypt work factor: with the
// program's own (19) every commit and every start would take seconds. The commit writes the file
// the same way whatever the factor.
const kWorkFactor = '10';
const kBundleClips = 200;

// The kill comes at a random moment of the work; in some trials it waits from there for the next
// commit of the snapshot to make its temporary file, and comes then (a window too short for
// chance alone to hit often). Imports start a little before the kill, so that some are cut off.
const kKillAfterMs = [100, 1500];
const kAtSnapshotWriteShare = 0.3;
const kCopyEveryMs = [100, 200];
const kImportShare = 0.5;
const kImportLeadMs = [0, 40]; // an import answers in some 20–40 ms

// What an ordinary start prints. A GTK assertion of the shell's window shows on some ordinary
// starts too, before any kill; it is told apart by its exact text.
const kOrdinaryLines = [
  /^\[http-server\] Listening on 127\.0\.0\.1:47891$/,
  /^\(brimel:\d+\): Gdk-CRITICAL \*\*: [\d:.]+: gdk_window_thaw_toplevel_updates: assertion 'window->update_and_descendants_freeze_count > 0' failed$/,
];
// And only the first start, which makes the store.
const kFirstStartLines = ['[secrets] Migrated 0 secrets to stronghold', '[secrets] Generated new extension_secret in stronghold'];

// The folders of the stores and the files that belong there (secrets/stronghold.hpp,
// store/database.cpp: in test mode the database lives in $TMPDIR/brimel-e2e; the lock and the
// socket of platform/instance_lock.hpp and core/instance_listener.hpp lie beside it).
const kStoreFiles = {
  secrets: ['brimel_vault.hold', 'stronghold_salt.txt'],
  database: ['brimel.db', 'brimel.db-shm', 'brimel.db-wal', 'brimel.lock', 'brimel.sock'],
};

// ---------------------------------------------------------------------------------------------
// Random plans: one source per trial, so that a trial's plan does not depend on how many copies
// the trials before it made.

function randomSource(seed) {
  let a = seed >>> 0;
  const next = () => {
    // mulberry32
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return { next, between: ([lo, hi]) => lo + Math.floor(next() * (hi - lo + 1)) };
}

function planOf(trial) {
  const random = randomSource(kSeed ^ Math.imul(trial, 0x9e3779b1));
  const killAfter = random.between(kKillAfterMs);
  const atSnapshotWrite = random.next() < kAtSnapshotWriteShare;
  const importAt = random.next() < kImportShare ? Math.max(0, killAfter - random.between(kImportLeadMs)) : null;
  return { trial, random, killAfter, atSnapshotWrite, importAt };
}

// ---------------------------------------------------------------------------------------------
// Looking at the files.

function run(file, args, env) {
  return new Promise((resolve) => {
    execFile(file, args, { encoding: 'utf8', env, maxBuffer: 64 << 20, timeout: 60000 }, (error, stdout, stderr) =>
      resolve({ code: error ? (typeof error.code === 'number' ? error.code : -1) : 0, stdout, stderr }),
    );
  });
}

// Read only: no checkpoint, the WAL stays as the kill left it for the next start.
async function sqlite(dbFile, sql) {
  const r = await run('sqlite3', ['-readonly', dbFile, sql]);
  if (r.code !== 0) throw new Error(`sqlite3 ${sql} failed (${r.code}): ${r.stderr.trim()}`);
  return r.stdout.split('\n').filter(Boolean);
}

const kDumpTool = path.join(buildDir, 'secrets_dump');

// The entries of the snapshot in `dataHome`/com.pellovara.brimel, read as the program reads them.
async function snapshotEntries(dataHome) {
  const r = await run(kDumpTool, [], { PATH: process.env.PATH, HOME: path.dirname(dataHome), XDG_DATA_HOME: dataHome });
  if (r.code !== 0) throw new Error(`the secrets snapshot does not open: ${r.stderr.trim()}`);
  const dump = JSON.parse(r.stdout);
  if (!dump.snapshot) throw new Error('the secrets snapshot is gone');
  return dump.entries;
}

const canonical = (object) => JSON.stringify(Object.fromEntries(Object.entries(object).sort()));

function strayFiles(folders) {
  const found = [];
  for (const [store, folder] of Object.entries(folders)) {
    for (const name of fs.readdirSync(folder)) {
      if (!kStoreFiles[store].includes(name)) found.push(path.join(folder, name));
    }
  }
  return found;
}

// ---------------------------------------------------------------------------------------------
// Bundles: one for each trial that imports, each with clips of its own, exported by a program
// of their own from its history.

async function makeBundles(count) {
  const seeder = await startSession('crash-safety-bundles');
  try {
    const bundles = [];
    for (let k = 0; k < count; k++) {
      await seeder.call('dev_reset_test_db');
      const clips = Array.from({ length: kBundleClips }, (_, j) => ({
        id: `crash-${kSeed}-bundle-${k}-${j}`,
        content: `bundle ${k} clip ${j} of run ${kSeed}`,
        created_at: Date.now() - j,
      }));
      assert.equal(await seeder.call('import_history_json', { jsonStr: JSON.stringify({ clips }) }), kBundleClips);
      const exported = await seeder.call('export_brimel_bundle', {
        includeProjects: false,
        includeVault: false,
        includeRules: false,
        includeWebhooks: false,
        password: null,
      });
      assert.equal(exported.manifest.counts.clips, kBundleClips);
      bundles.push({ ids: clips.map((c) => c.id), data: exported.dataBase64 });
    }
    return bundles;
  } finally {
    await seeder.quit();
  }
}

// ---------------------------------------------------------------------------------------------

describe('the stores through SIGKILL at random moments', kTestTimeout, () => {
  const sandbox = makeSandbox('crash-safety', { env: { BRIMEL_TEST_SNAPSHOT_WORK_FACTOR: kWorkFactor } });
  const folders = { secrets: sandbox.appFolder, database: path.join(sandbox.tmp, 'brimel-e2e') };
  const plans = Array.from({ length: kTrials }, (_, i) => planOf(i + 1));
  let bundles = [];
  let session;
  let logChecked = 0; // bytes of the program's log already checked

  before(async () => {
    console.log(`crash safety: seed ${kSeed} (BRIMEL_CRASH_SEED=${kSeed} replays it), ${kTrials} trials`);
    assert.ok(fs.existsSync(kDumpTool), `${kDumpTool} is missing: build the target secrets_dump`);
    bundles = await makeBundles(plans.filter((p) => p.importAt !== null).length);
  });
  after(async () => {
    const pid = sandbox.pid();
    if (session && pid && processAlive(pid)) process.kill(pid, 'SIGKILL');
    await session?.driver.quit().catch(() => {});
    await sandbox.remove();
  });

  // The program's lines since the last look that an ordinary start does not print.
  function unexpectedLines({ first = false } = {}) {
    const log = fs.existsSync(sandbox.logFile) ? fs.readFileSync(sandbox.logFile) : Buffer.alloc(0);
    const lines = log.subarray(logChecked).toString('utf8').split('\n').filter(Boolean);
    logChecked = log.length;
    const allowed = (l) => kOrdinaryLines.some((re) => re.test(l)) || (first && kFirstStartLines.includes(l));
    return lines.filter((l) => !allowed(l));
  }

  // Starts the program on the data folder and waits for the secrets store to have opened (the
  // secrets lane answers get_setting once the opening is over, or has failed).
  async function start() {
    session = await startSession('crash-safety', { sandbox });
    const [shown] = await Promise.all([
      session.call('get_setting', { key: kSecretKey }),
      // Copies made while the program's own window is in front are not captured.
      session.call('plugin:window|hide', { label: 'main' }),
      session.listen('clip-added'),
    ]);
    return shown;
  }

  // Kills the program, and waits for it to be gone with its WebDriver session. WebKitWebDriver
  // ends the session itself once it sees the browser gone: a quit of the test's own meanwhile races
  // with that end, which has crashed the driver (and the failed start that followed removed the
  // folders under the checks).
  async function kill() {
    const pid = session.pid;
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // killed already (killAtNextSnapshotWrite), and gone
    }
    await waitFor(() => !processAlive(pid), { interval: 5, what: 'the killed program to go' });
    const ended = (e) => e.name === 'NoSuchSessionError';
    await waitFor(() => session.driver.executeScript('return 1').then(() => false, ended), {
      interval: 10,
      what: 'WebKitWebDriver to end the session of the killed program',
    });
    session = undefined;
  }

  // Resolves once a commit of the snapshot has made its temporary file, having killed the program
  // then (inotify tells at once, and the file lives until the commit renames it); or after a while
  // without one, having done nothing.
  function killAtNextSnapshotWrite() {
    const pid = session.pid;
    return new Promise((resolve) => {
      const watcher = fs.watch(folders.secrets, (type, name) => {
        if (type !== 'rename' || !name?.startsWith('.brimel_vault.hold.')) return;
        process.kill(pid, 'SIGKILL');
        done();
      });
      const timer = setTimeout(done, 5000);
      function done() {
        clearTimeout(timer);
        watcher.close();
        resolve();
      }
    });
  }

  // The work of one trial until the kill: copies, saves of the secret, perhaps an import. Answers
  // what the page had seen and what was in flight when it was killed.
  async function workThenKill(plan, secret) {
    const seen = { events: [], secretInFlight: null, bundle: null, importAnswered: false };
    let killed = false;
    const failures = [];

    const copier = (async () => {
      let copy;
      for (let n = 0; !killed; n++) {
        const next = copyWithXclip(`crash trial ${plan.trial} copy ${n} of run ${kSeed}`);
        copy?.stop();
        copy = next;
        await sleep(plan.random.between(kCopyEveryMs));
      }
      copy?.stop();
    })();

    const saver = (async () => {
      for (let n = 0; !killed; n++) {
        const value = `crash-${kSeed}-${plan.trial}-${n}`;
        seen.secretInFlight = value;
        let answer;
        try {
          answer = await session.invoke('set_setting', { key: kSecretKey, value });
        } catch {
          return; // the program went with its page: the save stays in flight
        }
        if (!answer.ok) {
          failures.push(`set_setting answered ${answer.error}`);
          return;
        }
        secret.held = value;
        seen.secretInFlight = null;
      }
    })();

    const importer = (async () => {
      if (plan.importAt === null) return;
      await sleep(plan.importAt);
      if (killed) return;
      seen.bundle = bundles.shift();
      let answer;
      try {
        answer = await session.invoke('import_brimel_bundle', {
          dataBase64: seen.bundle.data,
          mergeStrategy: 'skip',
          password: null,
        });
      } catch {
        return;
      }
      if (!answer.ok) failures.push(`import_brimel_bundle answered ${answer.error}`);
      else if (answer.value.clipsImported !== kBundleClips) failures.push(`the import answered ${JSON.stringify(answer.value)}`);
      else seen.importAnswered = true;
    })();

    await sleep(plan.killAfter);
    seen.events = await session.events('clip-added');
    if (plan.atSnapshotWrite) await killAtNextSnapshotWrite();
    killed = true;
    await kill();
    await Promise.all([copier, saver, importer]);
    if (failures.length) throw new Error(failures.join('; '));
    return seen;
  }

  // The files of the stores as the kill left them, copied aside: the checks read them while the
  // program starts again on the originals.
  function copyStores() {
    const dir = path.join(sandbox.dir, 'after-kill');
    fs.rmSync(dir, { recursive: true, force: true });
    const dataHome = path.join(dir, 'share');
    fs.cpSync(folders.secrets, path.join(dataHome, path.basename(folders.secrets)), { recursive: true });
    // The one-instance socket is no store, and cannot be copied.
    const notSocket = (file) => !fs.lstatSync(file).isSocket();
    fs.cpSync(folders.database, path.join(dir, 'database'), { recursive: true, filter: notSocket });
    return { dataHome, dbFile: path.join(dir, 'database', 'brimel.db') };
  }

  // Checks 2 to 4 on the files the kill left.
  async function checkFilesAfterKill({ dataHome, dbFile }, seen, secret) {
    const integrity = await sqlite(dbFile, 'PRAGMA integrity_check');
    assert.deepEqual(integrity, ['ok'], `integrity_check: ${integrity.join('; ')}`);

    const stored = new Set(await sqlite(dbFile, 'SELECT id FROM clips'));
    const lost = seen.events.filter((clip) => !stored.has(clip.id));
    assert.deepEqual(
      lost.map((c) => `${c.id} ${JSON.stringify(c.content)}`),
      [],
      `${lost.length} of the ${seen.events.length} clips the page had been told of are lost`,
    );
    if (seen.bundle) {
      const present = seen.bundle.ids.filter((id) => stored.has(id)).length;
      const expected = seen.importAnswered ? [kBundleClips] : [0, kBundleClips];
      assert.ok(expected.includes(present), `${present} of the ${kBundleClips} clips of the bundle are stored`);
    }

    const entries = await snapshotEntries(dataHome);
    const { [kSecretKey]: value, ...others } = entries;
    const othersKept = canonical(others) === canonical(secret.others);
    const held = [secret.held, ...(seen.secretInFlight === null ? [] : [seen.secretInFlight])];
    // The other entries hold the extension secret: the message names them without their values.
    assert.ok(
      othersKept && held.includes(value),
      `the snapshot holds ${kSecretKey} = ${JSON.stringify(value)}` +
        `${othersKept ? '' : `, and other entries than before (${Object.keys(others)} instead of ${Object.keys(secret.others)}, or other values)`}` +
        `; before the save in flight it held ${JSON.stringify(secret.held)}` +
        (seen.secretInFlight === null ? ' (no save was in flight)' : `, the save gave it ${JSON.stringify(seen.secretInFlight)}`),
    );
    // What the snapshot holds is what it held before the next save.
    secret.held = entries[kSecretKey];
  }

  test(`${kTrials} kills leave the stores whole`, async (t) => {
    // The first start makes the stores; the history must keep every clip of the run.
    assert.equal(await start(), null);
    await session.call('set_setting', { key: 'history_limit', value: '1000000' });
    const first = `crash-${kSeed}-0`;
    await session.call('set_setting', { key: kSecretKey, value: first });
    // The age header in the file names its scrypt work factor in plain text.
    const sealed = fs.readFileSync(path.join(folders.secrets, kStoreFiles.secrets[0]), 'latin1');
    assert.match(sealed, new RegExp(`\\n-> scrypt \\S+ ${kWorkFactor}\\n`), 'the snapshot is sealed with the test work factor');
    const entries = await snapshotEntries(sandbox.dataHome);
    assert.equal(entries[kSecretKey], first);
    assert.ok(entries.extension_secret, 'the first start made the extension secret');
    assert.deepEqual(unexpectedLines({ first: true }), []);
    const secret = { held: first, others: Object.fromEntries(Object.entries(entries).filter(([k]) => k !== kSecretKey)) };

    const stats = { startMs: [], tempAtKill: 0, savesInFlight: 0, importsInFlight: 0, clips: 0 };
    const began = Date.now();
    for (const plan of plans) {
      const where =
        `trial ${plan.trial} of ${kTrials} (BRIMEL_CRASH_SEED=${kSeed}; kill ${plan.killAfter} ms into the work` +
        `${plan.atSnapshotWrite ? ', at the next snapshot write' : ''}` +
        `${plan.importAt === null ? '' : `, import at ${plan.importAt} ms`})`;
      try {
        const seen = await workThenKill(plan, secret);
        stats.clips += seen.events.length;
        if (seen.secretInFlight !== null) stats.savesInFlight++;
        if (seen.bundle && !seen.importAnswered) stats.importsInFlight++;
        if (strayFiles(folders).some((f) => path.basename(f).startsWith('.brimel_vault.hold.'))) stats.tempAtKill++;

        const copy = copyStores();
        const restartAt = Date.now();
        const [checked, started] = await Promise.allSettled([
          checkFilesAfterKill(copy, seen, secret),
          start().then((shown) => {
            stats.startMs.push(Date.now() - restartAt);
            return shown;
          }),
        ]);
        // A start that failed comes first: it takes the folders with it (startSession removes them).
        if (started.status === 'rejected') {
          if (checked.status === 'rejected') started.reason.message += ` (and the checks: ${checked.reason.message})`;
          throw started.reason;
        }
        if (checked.status === 'rejected') throw checked.reason;
        assert.equal(started.value, kConfiguredMarker, 'the secret is there for the page after the start');
        assert.deepEqual(unexpectedLines(), [], 'lines an ordinary start does not print');
        assert.deepEqual(strayFiles(folders), [], 'files left in the folders of the stores');
      } catch (e) {
        e.message = `${where}: ${e.message}`;
        throw e;
      }
    }

    const seconds = ((Date.now() - began) / 1000).toFixed(1);
    const startMs = stats.startMs.sort((a, b) => a - b);
    t.diagnostic(
      `seed ${kSeed}: ${kTrials} trials in ${seconds} s; restart to ready: median ${startMs[startMs.length >> 1]} ms, ` +
        `max ${startMs.at(-1)} ms; ${stats.clips} clips seen by the page; killed with a save in flight ` +
        `${stats.savesInFlight} times, with an import in flight ${stats.importsInFlight} times, ` +
        `with a snapshot temporary file on disk ${stats.tempAtKill} times`,
    );
  });
});
