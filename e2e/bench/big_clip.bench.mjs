// What one huge text clip costs the page in the real web view: 500 clips, then the same 500 of
// which the newest holds 5 MB on one line. For each, the page load (reload to the first card
// drawn), the history list's first paint (list_paint.mjs), selecting the newest card (click to
// the frame that shows its detail) and opening the quick-paste overlay by the global shortcut
// (overlay_probe.mjs). A benchmark, run by hand, never by the tests:
//
//   bash e2e/run.sh e2e/bench/big_clip.bench.mjs   (BRIMEL_BENCH_RUNS, default 10; BRIMEL_BENCH_RENDERING)

import { startKeyPresser, startSession, waitFor, waitForMapState } from '../lib/session.mjs';
import { startZenity } from '../lib/zenity.mjs';
import { kBigClipId, makeBigClip, median, prepareHistory, renderingName, renderingOptions, testDatabase } from './bench_setup.mjs';
import { measureListPaints } from './list_paint.mjs';
import { closeOverlay, describe, installOverlayProbe, now, openByHotKey } from './overlay_probe.mjs';

const kClips = 500;
const kBigClipBytes = 5 * 1024 * 1024;
const kRuns = Number(process.env.BRIMEL_BENCH_RUNS ?? 10);
// Only bounds the waits: the page before its texts were bounded took seconds for each step.
const kWaitMs = 600000;
// Another clip of the list, selected between two selections of the newest.
const kOtherClipId = 'bench-00000002';

// Clicks a card in the page and answers the ms to its detail replacing the previous one in the
// page (`commit`; the detail is a new panel for each clip, its length row new with it) and to the
// frame drawn after that (`paint`).
const kSelect = `
  const [id, done] = arguments;
  const row = () => document.querySelector('[data-testid="detail-length"]');
  const before = row();
  const t0 = performance.now();
  const observer = new MutationObserver(() => {
    if (row() === before || row() === null) return;
    observer.disconnect();
    const commit = performance.now() - t0;
    requestAnimationFrame(() => setTimeout(() => done({ commit, paint: performance.now() - t0 })));
  });
  observer.observe(document.body, { childList: true, subtree: true });
  document.querySelector('[data-testid="clip-card-' + id + '"]').click();`;

// Reloads the page and answers the ms from the reload to the frame that shows the first card.
async function pageLoad(driver) {
  const t0 = now();
  await driver.navigate().refresh();
  const drawn = await driver.executeAsyncScript(`
    const done = arguments[0];
    const wait = () => document.querySelector('[data-testid^="clip-card-"]')
      ? requestAnimationFrame(() => setTimeout(() => done(performance.timeOrigin + performance.now())))
      : setTimeout(wait, 5);
    wait();`);
  return drawn - t0;
}

async function measure(session, window, front, label, shot) {
  const { driver } = session;
  const loads = [];
  for (let run = 0; run < Math.min(kRuns, 3); run++) loads.push(await pageLoad(driver));
  await installOverlayProbe(driver);
  const paints = await measureListPaints(session, kRuns, { timeout: kWaitMs });
  const selects = [];
  for (let run = 0; run < kRuns; run++) {
    await driver.executeAsyncScript(kSelect, kOtherClipId);
    selects.push(await driver.executeAsyncScript(kSelect, kBigClipId));
  }
  // The list and the newest clip's detail, as the user sees them.
  await session.screenshot(shot);
  const shownLength = await driver.executeScript('return document.querySelector(\'[data-testid="detail-length"]\').textContent');
  const openings = [];
  for (let run = 0; run < kRuns; run++) {
    openings.push((await openByHotKey(session, window, front, presser, { timeout: kWaitMs })).drawn);
    await closeOverlay(window);
  }
  await session.call('show_main_window');
  await waitForMapState(window, true);
  console.log(label);
  console.log(`  page load to the first card drawn: ${describe(loads)}`);
  console.log(`  first paint of the list after the clips arrive: ${describe(paints.map((p) => p.paint))}`);
  console.log(`    from the search cleared (the fetch included): ${describe(paints.map((p) => p.fromClear))}`);
  console.log(`  the newest card (${shownLength}) selected to its detail drawn: ${describe(selects.map((s) => s.paint))}`);
  console.log(`    to its detail in the page: ${describe(selects.map((s) => s.commit))}`);
  console.log(`  hot key to quick-paste overlay drawn with the focus in its field: ${describe(openings)}`);
  return median(openings);
}

const presser = await startKeyPresser();
const session = await startSession('bench-big-clip', { skipOnboarding: true, ...renderingOptions });
let front;
try {
  const { driver } = session;
  await driver.manage().setTimeouts({ script: kWaitMs, pageLoad: kWaitMs });
  const window = await prepareHistory(session, kClips);
  await session.call('show_main_window');
  await waitForMapState(window, true);
  front = await startZenity('brimel-bench-front', ['--info', '--text=another program']);

  console.log(`drawn with ${renderingName}; ${kClips} clips in the page; ${kRuns} runs of each step`);
  const ordinary = await measure(session, window, front, `${kClips} ordinary clips:`, 'ordinary');
  makeBigClip(testDatabase(session), kBigClipBytes);
  const withBig = await measure(session, window, front, `the same, the newest holding ${kBigClipBytes.toLocaleString('en')} characters:`, 'big');
  console.log(`quick-paste opening with the big clip: ${((withBig / ordinary - 1) * 100).toFixed(0)} % slower than without`);
} finally {
  front?.stop();
  await presser.stop();
  await session.quit();
}
