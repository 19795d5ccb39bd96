// `wipe_all_clips` called from the page, timed in the page from the call to its answer, with
// BRIMEL_BENCH_CLIPS clips (default 100,000): right after sqlite3 wrote them beside the running
// program (the write-ahead log then as large as the history), and from a settled file (the log
// written back and emptied first). Each run checks the answer and that no clip is left. A
// benchmark, run by hand, never by the tests:
//
//   bash e2e/run.sh e2e/bench/wipe.bench.mjs   (BRIMEL_BENCH_RUNS, default 3)

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';

import { startSession } from '../lib/session.mjs';
import { fillHistory, testDatabase } from './bench_setup.mjs';
import { describe } from './overlay_probe.mjs';

const kClips = Number(process.env.BRIMEL_BENCH_CLIPS ?? 100000);
const kRuns = Number(process.env.BRIMEL_BENCH_RUNS ?? 3);

const sql = (file, input) => execFileSync('sqlite3', [file], { input, encoding: 'utf8' }).trim();
const walMB = (file) => (fs.existsSync(`${file}-wal`) ? fs.statSync(`${file}-wal`).size / 1e6 : 0);

const session = await startSession('bench-wipe', { skipOnboarding: true });
try {
  const { driver } = session;
  await driver.manage().setTimeouts({ script: 120000 });
  const db = testDatabase(session);
  await session.openPage();
  for (const settled of [false, true]) {
    const times = [];
    let wal = 0;
    for (let run = 0; run < kRuns; run++) {
      fillHistory(db, kClips);
      if (settled) sql(db, 'PRAGMA wal_checkpoint(TRUNCATE);');
      wal = walMB(db);
      const r = await driver.executeAsyncScript(`
        const done = arguments[0];
        const t0 = performance.now();
        window.__BRIMEL__.invoke('wipe_all_clips', {}).then(
          (count) => done({ ms: performance.now() - t0, count }),
          (error) => done({ error: String(error) }));`);
      // A wipe that failed or missed clips would time something else.
      if (r.count !== kClips) throw new Error(`wipe_all_clips answered ${r.error ?? r.count}, not ${kClips}`);
      const left = Number(sql(db, 'SELECT COUNT(*) FROM clips;'));
      if (left !== 0) throw new Error(`${left} clips are left after the wipe`);
      times.push(r.ms);
    }
    const how = settled ? 'from a settled file' : 'right after sqlite3 wrote them';
    console.log(`wipe_all_clips from the page, ${kClips} clips ${how} (log ${wal.toFixed(0)} MB): ${describe(times)}`);
  }
  await session.screenshot('wiped');
} finally {
  await session.quit();
}
