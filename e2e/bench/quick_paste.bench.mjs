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
// Times on both sides are read from the same system clock (performance.timeOrigin + now()). A
// frame counts as drawn when a task queued from its animation frame callback runs.

import { spawnSync } from 'node:child_process';
import { performance } from 'node:perf_hooks';

import { startSession, waitFor, waitForMapState, xdotool } from '../lib/session.mjs';
import { startZenity } from '../lib/zenity.mjs';
import { fillHistory, median, renderingName, renderingOptions, testDatabase } from './bench_setup.mjs';

const kClips = 500;
const kRuns = Number(process.env.BRIMEL_BENCH_RUNS ?? 20);
const kDebounceMs = 80;
// Typed one key at a time, slower than the debounce: every key from the second on brings new rows.
const kQuery = 'value12';

const now = () => performance.timeOrigin + performance.now();
const describe = (xs) => `median ${median(xs).toFixed(1)} ms, slowest ${Math.max(...xs).toFixed(1)} ms (${xs.length} samples)`;

// Records in the page, once: the overlay's field taking the focus (and the frame after it), every
// keystroke in it (and the frame after its echo), the end of each 80 ms pause of the search, and
// the frame after the overlay's rows next change.
const kProbe = `
  if (window.__bench) return;
  const stamp = () => performance.timeOrigin + performance.now();
  const afterFrame = (fn) => requestAnimationFrame(() => setTimeout(() => fn(stamp())));
  const bench = (window.__bench = { focus: [], keys: [], results: [] });
  const isField = (el) => el && el.dataset && el.dataset.testid === 'overlay-search-input';
  let opening = {};
  window.__BRIMEL__.listen('quick-paste-activated', () => (opening = { activated: stamp() }));
  new MutationObserver(() => {
    if (opening.activated && !opening.shown && document.querySelector('[data-testid="quick-paste-overlay"]')) {
      opening.shown = stamp();
    }
  }).observe(document.body, { childList: true, subtree: true });
  document.addEventListener('focusin', (e) => {
    if (!isField(e.target)) return;
    const entry = { ...opening, focused: stamp() };
    bench.focus.push(entry);
    afterFrame((t) => (entry.drawn = t));
  }, true);
  document.addEventListener('keydown', (e) => {
    if (!isField(e.target)) return;
    const entry = { key: e.key, down: performance.timeOrigin + e.timeStamp };
    bench.keys.push(entry);
    e.target.addEventListener('input', () => {
      entry.input = stamp();
      // React renders the change before the event is over: a task queued now runs after it.
      setTimeout(() => (entry.rendered = stamp()));
      afterFrame((t) => (entry.echoed = t));
    }, { once: true });
  }, true);
  // The search's pause is the page's only 80 ms timer.
  const setTimeoutOf = window.setTimeout.bind(window);
  window.setTimeout = (fn, ms, ...rest) =>
    ms !== ${kDebounceMs} ? setTimeoutOf(fn, ms, ...rest) : setTimeoutOf(() => {
      const entry = { fired: stamp() };
      bench.results.push(entry);
      const overlay = document.querySelector('[data-testid="quick-paste-overlay"]');
      if (overlay) {
        const observer = new MutationObserver(() => {
          observer.disconnect();
          entry.changed = stamp();
          afterFrame((t) => (entry.drawn = t));
        });
        observer.observe(overlay, { childList: true, subtree: true, characterData: true });
        setTimeoutOf(() => observer.disconnect(), 1000);
      }
      fn();
    }, ms, ...rest);
`;

const session = await startSession('bench-quick-paste', renderingOptions);
let front;
try {
  const { driver } = session;
  const script = (body, ...args) => driver.executeScript(body, ...args);
  const window = await session.mainWindow();
  await session.call('set_setting', { key: 'onboarding_done', value: 'true' });
  fillHistory(testDatabase(session), kClips);
  await session.call('show_main_window');
  await waitForMapState(window, true);
  await driver.navigate().refresh();
  await waitFor(() => script('return document.querySelectorAll("[data-testid^=clip-card-]").length > 0'), {
    what: 'the history list',
  });
  await script(kProbe);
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
    await session.call('plugin:window|hide', { label: 'main' });
    await waitForMapState(window, false);
    await front.activate();
    const pressed = now();
    await xdotool('key', 'ctrl+shift+space');
    const focus = await waitFor(() => script('const f = window.__bench.focus; return f.length && f[f.length - 1].drawn ? f.splice(0) : null'), {
      what: 'the overlay field to take the focus',
    });
    const [f] = focus;
    opening.push(f.drawn - pressed);
    focusing.push(f.focused - pressed);
    if (f.activated) {
      activated.push(f.activated - pressed);
      if (f.shown) shown.push(f.shown - f.activated);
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
    await xdotool('key', 'Escape');
    await waitForMapState(window, false);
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
