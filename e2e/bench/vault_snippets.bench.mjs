// How the vault page and the "/" mode of the quick-paste overlay answer with 10,000 snippets in
// one folder, in the real web view: the click on "Coffre" to the frame that shows the folder's
// cards, and each key of "/snip77" typed into the overlay to the frame that shows its rows
// (overlay_probe.mjs). A benchmark, run by hand, never by the tests:
//
//   bash e2e/run.sh e2e/bench/vault_snippets.bench.mjs   (BRIMEL_BENCH_RUNS, default 10; BRIMEL_BENCH_RENDERING)

import { sleep, startKeyPresser, startSession } from '../lib/session.mjs';
import { startZenity } from '../lib/zenity.mjs';
import { fillSnippets, prepareHistory, renderingName, renderingOptions, testDatabase } from './bench_setup.mjs';
import { closeOverlay, describe, installOverlayProbe, openByHotKey, typeIntoOverlay } from './overlay_probe.mjs';

const kSnippets = 10000;
const kClips = 500;
const kRuns = Number(process.env.BRIMEL_BENCH_RUNS ?? 10);
const kTyped = '/snip77';
// Only bounds the waits: before the rows were bounded, "/" took minutes with a large vault.
const kWaitMs = 600000;
// The overlay reads the snippets at each opening; they are in by then.
const kSnippetsReadMs = 2000;

// Clicks a page of the navigation column and answers the ms to the frame drawn once `selector`
// is in the page, and how many elements match it then.
const kNavigate = `
  const [label, selector, done] = arguments;
  const button = [...document.querySelectorAll('[data-testid="sidebar"] nav button')]
    .find((b) => [...b.querySelectorAll('span')].some((s) => s.textContent === label));
  const t0 = performance.now();
  const drawn = () => requestAnimationFrame(() => setTimeout(() =>
    done({ ms: performance.now() - t0, count: document.querySelectorAll(selector).length })));
  const observer = new MutationObserver(() => {
    if (!document.querySelector(selector)) return;
    observer.disconnect();
    drawn();
  });
  observer.observe(document.body, { childList: true, subtree: true });
  button.click();`;

const presser = await startKeyPresser();
const session = await startSession('bench-vault-snippets', { skipOnboarding: true, ...renderingOptions });
let front;
try {
  const { driver } = session;
  await driver.manage().setTimeouts({ script: kWaitMs, pageLoad: kWaitMs });
  const window = await prepareHistory(session, kClips);
  fillSnippets(testDatabase(session), kSnippets);
  await session.openPage();
  await installOverlayProbe(driver);
  front = await startZenity('brimel-bench-front', ['--info', '--text=another program']);

  const folder = [];
  let cards = 0;
  for (let run = 0; run < kRuns; run++) {
    await driver.executeAsyncScript(kNavigate, 'Historique', '[data-testid="clip-list"]');
    const r = await driver.executeAsyncScript(kNavigate, 'Coffre', '[data-testid="snippet-type-badge"]');
    folder.push(r.ms);
    cards = r.count;
  }
  await session.screenshot('vault');
  // What of it is the native read: the folder's snippets asked for from the page, as it does.
  const reads = [];
  for (let run = 0; run < kRuns; run++) {
    const read = await driver.executeAsyncScript(`
      const done = arguments[0];
      const t0 = performance.now();
      window.__BRIMEL__.invoke('get_vault_items', { folder: 'General' }).then(
        (items) => done({ ms: performance.now() - t0, count: items.length }),
        (error) => done({ error: String(error) }));`);
    // An answer short of the folder would time a smaller read.
    if (read.count !== kSnippets) throw new Error(`get_vault_items answered ${read.error ?? `${read.count} snippets`}`);
    reads.push(read.ms);
  }
  await driver.executeAsyncScript(kNavigate, 'Historique', '[data-testid="clip-list"]');

  const perKey = [...kTyped].map(() => []);
  const rowsPerKey = [...kTyped].map(() => 0);
  for (let run = 0; run < kRuns; run++) {
    await openByHotKey(session, window, front, presser, { timeout: kWaitMs });
    await sleep(kSnippetsReadMs);
    for (const [i, key] of [...kTyped].entries()) {
      const k = await typeIntoOverlay(session, presser, key, { timeout: kWaitMs });
      perKey[i].push(k.echoed - k.pressed);
      rowsPerKey[i] = k.rows;
    }
    if (run === 0) await session.screenshot('slash');
    await closeOverlay(window);
  }

  console.log(`drawn with ${renderingName}; ${kSnippets} snippets in "General", ${kClips} clips; ${kRuns} runs`);
  console.log(`"Coffre" clicked to the folder's cards drawn: ${describe(folder)}; ${cards} cards in the page`);
  console.log(`  the folder's ${kSnippets} snippets read through the bridge: ${describe(reads)}`);
  [...kTyped].forEach((_, i) => {
    console.log(`"${kTyped.slice(0, i + 1)}" typed to its rows drawn: ${describe(perKey[i])}; ${rowsPerKey[i]} rows`);
  });
} finally {
  front?.stop();
  await presser.stop();
  await session.quit();
}
