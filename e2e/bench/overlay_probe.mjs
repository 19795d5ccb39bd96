// Timing the quick-paste overlay in the page: a probe that records the overlay's field taking the
// focus (and the frame after it), every keystroke in it (and the frame after its echo), the end
// of each 80 ms pause of the search (and the frame after the overlay's rows next change); and one
// opening by the global shortcut, with another program's window in front.
//
// The page opens the overlay and focuses its field in the task that delivers the event, before the
// probe's own listener hears of it: `handled` is the end of that task.
//
// Times on both sides are read from the same system clock (performance.timeOrigin + now()). A
// frame counts as drawn when a task queued from its animation frame callback runs.

import { performance } from 'node:perf_hooks';

import { waitFor, waitForMapState, xdotool } from '../lib/session.mjs';
import { median } from './bench_setup.mjs';

export const kDebounceMs = 80;

export const now = () => performance.timeOrigin + performance.now();

const kProbe = `
  if (window.__bench) return;
  const stamp = () => performance.timeOrigin + performance.now();
  const afterFrame = (fn) => requestAnimationFrame(() => setTimeout(() => fn(stamp())));
  const bench = (window.__bench = { focus: [], keys: [], results: [] });
  const isField = (el) => el && el.dataset && el.dataset.testid === 'overlay-search-input';
  window.__BRIMEL__.listen('quick-paste-activated', () => {
    const entry = bench.focus[bench.focus.length - 1];
    if (entry && entry.handled === undefined) entry.handled = stamp();
  });
  document.addEventListener('focusin', (e) => {
    if (!isField(e.target)) return;
    const entry = { focused: stamp() };
    bench.focus.push(entry);
    afterFrame((t) => (entry.drawn = t));
  }, true);
  document.addEventListener('keydown', (e) => {
    if (!isField(e.target)) return;
    const entry = { key: e.key };
    bench.keys.push(entry);
    e.target.addEventListener('input', () => {
      entry.input = stamp();
      // React renders the change before the event is over: a task queued now runs after it.
      setTimeout(() => {
        entry.rendered = stamp();
        entry.rows = document.querySelectorAll('[data-palette-row]').length;
      });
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

// Installs the probe in the page (once; again after a reload).
export const installOverlayProbe = (driver) => driver.executeScript(kProbe);

export const describe = (xs) =>
  xs.length === 0
    ? 'no sample'
    : `median ${median(xs).toFixed(1)} ms, slowest ${Math.max(...xs).toFixed(1)} ms (${xs.length} samples)`;

// Hides the main window, puts `front` in front and presses the global shortcut through `presser`
// (startKeyPresser): answers, in ms from the key press, when the overlay's field took the focus
// (`focused`), the page's task that did it ended (`handled`) and the frame after it was drawn
// (`drawn`). `timeout` bounds the wait for the overlay.
export async function openByHotKey(session, window, front, presser, { timeout } = {}) {
  const script = (body, ...args) => session.driver.executeScript(body, ...args);
  await session.call('plugin:window|hide', { label: 'main' });
  await waitForMapState(window, false);
  await front.activate();
  const pressed = await presser.press('ctrl+shift+space');
  const [f] = await waitFor(
    () => script('const f = window.__bench.focus; return f.length && f[f.length - 1].drawn ? f.splice(0) : null'),
    { what: 'the overlay field to take the focus', timeout, interval: 10 },
  );
  const since = (t) => (t === undefined ? undefined : t - pressed);
  return { focused: since(f.focused), handled: since(f.handled), drawn: since(f.drawn) };
}

// Types `key` into the overlay through `presser` and answers the probe's entry for it once its
// echo was drawn: `pressed` (the key press), `input`, `rendered`, `echoed` (system clock) and
// `rows` (rows in the page after it).
export async function typeIntoOverlay(session, presser, key, { timeout } = {}) {
  const script = (body, ...args) => session.driver.executeScript(body, ...args);
  await script('window.__bench.keys.length = 0;');
  const pressed = await presser.press(key);
  const k = await waitFor(() => script('const k = window.__bench.keys[0]; return k && k.echoed !== undefined ? k : null'), {
    what: `the echo of the key "${key}"`,
    timeout,
    interval: 10,
  });
  return { ...k, pressed };
}

export async function closeOverlay(window) {
  await xdotool('key', 'Escape');
  await waitForMapState(window, false);
}
