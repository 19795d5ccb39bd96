// How fast the quick-paste overlay answers in the real web view, with 500 clips in the page:
//   - hot key to overlay: from the moment `xdotool key ctrl+shift+space` is started, with another
//     program's window in front, to the first frame drawn after the overlay's field took the focus;
//   - keystroke to results: from a key typed into the overlay to the frame that shows the new rows.
//     The search waits for an 80 ms pause in the typing by design, so the figure is given twice:
//     from the keystroke, and from the moment that pause ended (the search and the drawing alone).
// A benchmark, run by hand, never by the tests:
//
//   bash e2e/run.sh e2e/bench/quick_paste.bench.mjs   (BRIMEL_BENCH_RUNS, default 20; BRIMEL_BENCH_CPU_RENDERING)
//
// How the times are taken: overlay_probe.mjs.

import { spawnSync } from 'node:child_process';

import { startSession, waitFor, waitForMapState, xdotool } from '../lib/session.mjs';
import { startZenity } from '../lib/zenity.mjs';
import { prepareHistory, renderingName, renderingOptions } from './bench_setup.mjs';
import { closeOverlay, describe, installOverlayProbe, kDebounceMs, now, openByHotKey } from './overlay_probe.mjs';

const kClips = 500;
const kRuns = Number(process.env.BRIMEL_BENCH_RUNS ?? 20);
// Typed one key at a time, slower than the debounce: every key from the second on brings new rows.
const kQuery = 'value12';

const session = await startSession('bench-quick-paste', renderingOptions);
let front;
try {
  const { driver } = session;
  const script = (body, ...args) => driver.executeScript(body, ...args);
  const window = await prepareHistory(session, kClips);
  await session.call('show_main_window');
  await waitForMapState(window, true);
  await driver.navigate().refresh();
  await waitFor(() => script('return document.querySelectorAll("[data-testid^=clip-card-]").length > 0'), {
    what: 'the history list',
  });
  await installOverlayProbe(driver);
  front = await startZenity('brimel-bench-front', ['--info', '--text=another program']);

  // The cost of starting xdotool itself, which the hot-key figure includes.
  const spawns = [];
  for (let i = 0; i < 10; i++) {
    const t = now();
    spawnSync('xdotool', ['key', 'shift']);
    spawns.push(now() - t);
  }

  const opening = [];
  const focusing = [];
  const echoes = [];
  const renders = [];
  const activated = [];
  const shown = [];
  const focusAfterShown = [];
  const drawnAfterFocus = [];
  const fromKey = [];
  const fromPause = [];
  for (let run = 0; run < kRuns; run++) {
    const f = await openByHotKey(session, window, front);
    opening.push(f.drawn);
    focusing.push(f.focused);
    if (f.activated !== undefined) {
      activated.push(f.activated);
      if (f.shown !== undefined) shown.push(f.shown - f.activated);
      focusAfterShown.push(f.focused - (f.shown ?? f.activated));
    }
    drawnAfterFocus.push(f.drawn - f.focused);

    await script('window.__bench.keys.length = 0; window.__bench.results.length = 0;');
    for (const [i, key] of [...kQuery].entries()) {
      await xdotool('type', key);
      // Until the pause has ended and its rows are drawn.
      await waitFor(() => script('const r = window.__bench.results[arguments[0]]; return r !== undefined && r.drawn !== undefined', i), {
        what: `the rows for the key "${key}"`,
      });
      await script('return new Promise((resolve) => setTimeout(resolve, 20))');
    }
    const { keys, results } = await script('return window.__bench');
    // The first key gives no rows (one character is no search); later ones each end one pause.
    keys.forEach((k, i) => {
      if (k.echoed) echoes.push(k.echoed - k.down);
      if (k.rendered) renders.push(k.rendered - k.input);
      const r = results[i];
      if (i > 0 && r && r.drawn) {
        fromKey.push(r.drawn - k.down);
        fromPause.push(r.drawn - r.fired);
      }
    });
    await closeOverlay(window);
  }

  console.log(`drawn with ${renderingName}; ${kClips} clips in the page; ${kRuns} openings`);
  console.log(`starting xdotool: ${describe(spawns)}`);
  console.log(`hot key to quick-paste-activated in the page: ${describe(activated)}`);
  console.log(`  then the overlay in the page: ${describe(shown)}`);
  console.log(`  then its field focused: ${describe(focusAfterShown)}`);
  console.log(`  then the next frame drawn: ${describe(drawnAfterFocus)}`);
  console.log(`hot key to overlay field focused: ${describe(focusing)}`);
  console.log(`hot key to overlay drawn with the focus in its field: ${describe(opening)}`);
  console.log(`input event to its render done (chip counts included): ${describe(renders)}`);
  console.log(`keystroke to its echo drawn: ${describe(echoes)}`);
  console.log(`keystroke to new rows drawn (the ${kDebounceMs} ms pause included): ${describe(fromKey)}`);
  console.log(`end of the pause to new rows drawn: ${describe(fromPause)}`);
} finally {
  front?.stop();
  await session.quit();
}
