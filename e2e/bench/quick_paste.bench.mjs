// How fast the quick-paste overlay answers in the real web view:
//   - hot key to overlay: from the moment the X server has the key press of ctrl+shift+space, with
//     another program's window in front, to the first frame drawn after the overlay's field took
//     the focus; the first opening after the program's start apart, then BRIMEL_BENCH_RUNS more;
//   - keystroke to results: from a key typed into the overlay to the frame that shows the new rows.
//     The search waits for an 80 ms pause in the typing by design, so the figure is given twice:
//     from the keystroke, and from the moment that pause ended (the search and the drawing alone).
// A benchmark, run by hand, never by the tests:
//
//   BRIMEL_BENCH_RENDERING=uncomposited bash e2e/run.sh e2e/bench/quick_paste.bench.mjs
//
// BRIMEL_BENCH_CLIPS (default 500) clips in the history, BRIMEL_BENCH_RUNS (default 20) openings,
// BRIMEL_BENCH_STARTS (default 3) starts of the program for the first opening; the renderings are
// in bench_setup.mjs. How the times are taken: overlay_probe.mjs.

import { startKeyPresser, startSession, waitFor } from '../lib/session.mjs';
import { startZenity } from '../lib/zenity.mjs';
import { prepareHistory, renderingName, renderingOptions } from './bench_setup.mjs';
import { closeOverlay, describe, installOverlayProbe, kDebounceMs, openByHotKey } from './overlay_probe.mjs';

const kClips = Number(process.env.BRIMEL_BENCH_CLIPS ?? 500);
const kRuns = Number(process.env.BRIMEL_BENCH_RUNS ?? 20);
const kStarts = Number(process.env.BRIMEL_BENCH_STARTS ?? 3);
// Typed one key at a time, slower than the debounce: every key from the second on brings new rows.
const kQuery = 'value12';

const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((xs.length * p) / 100))];
const withP95 = (xs) => (xs.length ? `${describe(xs)}, p95 ${percentile(xs, 95).toFixed(1)} ms` : describe(xs));

// A started program whose page has its history list, its window hidden as after a start.
async function startWithHistory(sandbox) {
  const session = await startSession('bench-quick-paste', { sandbox, ...renderingOptions });
  const script = (body, ...args) => session.driver.executeScript(body, ...args);
  await waitFor(() => script('return document.querySelectorAll("[data-testid^=clip-card-]").length > 0'), {
    what: 'the history list',
  });
  await installOverlayProbe(session.driver);
  return session;
}

const presser = await startKeyPresser();
let session = await startSession('bench-quick-paste', { skipOnboarding: true, ...renderingOptions });
let front;
let sandbox;
try {
  await prepareHistory(session, kClips);
  await session.quit({ keepSandbox: true });
  front = await startZenity('brimel-bench-front', ['--info', '--text=another program']);

  const firstOpenings = [];
  const firstFocusing = [];
  for (let start = 0; start < kStarts; start++) {
    sandbox = session.sandbox;
    session = null;
    session = await startWithHistory(sandbox);
    const first = await openByHotKey(session, await session.mainWindow(), front, presser);
    firstOpenings.push(first.drawn);
    firstFocusing.push(first.focused);
    await closeOverlay(await session.mainWindow());
    if (start < kStarts - 1) await session.quit({ keepSandbox: true });
  }
  const { driver } = session;
  const script = (body, ...args) => driver.executeScript(body, ...args);
  const mainWindow = await session.mainWindow();

  const opening = [];
  const focusing = [];
  const handled = [];
  const echoes = [];
  const renders = [];
  const drawnAfterFocus = [];
  const fromKey = [];
  const fromPause = [];
  for (let run = 0; run < kRuns; run++) {
    const f = await openByHotKey(session, mainWindow, front, presser);
    opening.push(f.drawn);
    focusing.push(f.focused);
    if (f.handled !== undefined) handled.push(f.handled);
    drawnAfterFocus.push(f.drawn - f.focused);

    await script('window.__bench.keys.length = 0; window.__bench.results.length = 0;');
    const pressed = [];
    for (const [i, key] of [...kQuery].entries()) {
      pressed.push(await presser.press(key));
      // Until the pause has ended and its rows are drawn.
      await waitFor(() => script('const r = window.__bench.results[arguments[0]]; return r !== undefined && r.drawn !== undefined', i), {
        what: `the rows for the key "${key}"`,
        interval: 10,
      });
      await script('return new Promise((resolve) => setTimeout(resolve, 20))');
    }
    const { keys, results } = await script('return window.__bench');
    // The first key gives no rows (one character is no search); later ones each end one pause.
    keys.forEach((k, i) => {
      if (k.echoed) echoes.push(k.echoed - pressed[i]);
      if (k.rendered) renders.push(k.rendered - k.input);
      const r = results[i];
      if (i > 0 && r && r.drawn) {
        fromKey.push(r.drawn - pressed[i]);
        fromPause.push(r.drawn - r.fired);
      }
    });
    await closeOverlay(mainWindow);
  }

  console.log(`drawn with ${renderingName}; ${kClips} clips in the history; ${kRuns} openings, ${kStarts} starts`);
  console.log(`first opening after a start, hot key to overlay drawn with the focus: ${describe(firstOpenings)}`);
  console.log(`first opening after a start, hot key to overlay field focused: ${describe(firstFocusing)}`);
  console.log(`hot key to overlay field focused: ${withP95(focusing)}`);
  console.log(`hot key to the end of the page's task that opened it: ${withP95(handled)}`);
  console.log(`overlay field focused to the next frame drawn: ${withP95(drawnAfterFocus)}`);
  console.log(`hot key to overlay drawn with the focus in its field: ${withP95(opening)}`);
  console.log(`input event to its render done (chip counts included): ${describe(renders)}`);
  console.log(`keystroke to its echo drawn: ${withP95(echoes)}`);
  console.log(`keystroke to new rows drawn (the ${kDebounceMs} ms pause included): ${describe(fromKey)}`);
  console.log(`end of the pause to new rows drawn: ${describe(fromPause)}`);
} finally {
  front?.stop();
  await presser.stop();
  if (session) await session.quit();
  else await sandbox?.remove();
}
