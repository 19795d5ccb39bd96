// What editing a long clip costs the page in the real web view: in a history of 500 clips, the
// newest holds 10 KB, then 5 MB, on one line, then 5 MB in lines of 100 characters. For each, opening the editor (the pencil clicked to
// the frame that shows the text area holding the whole text) and typing one character (its key
// pressed to the frame drawn after the editor took it). A benchmark, run by hand, never by the
// tests:
//
//   bash e2e/run.sh e2e/bench/clip_edit.bench.mjs   (BRIMEL_BENCH_RUNS, default 5; BRIMEL_BENCH_RENDERING)

import { startSession } from '../lib/session.mjs';
import { kBigClipId, makeBigClip, prepareHistory, renderingName, renderingOptions, testDatabase } from './bench_setup.mjs';
import { describe } from './overlay_probe.mjs';

const kClips = 500;
const kLine = `${'lorem ipsum '.repeat(9).slice(0, 99)}\n`;
const kClipShapes = [
  { size: 10 * 1024, shape: 'on one line' },
  { size: 5 * 1024 * 1024, shape: 'on one line' },
  { size: 5 * 1024 * 1024, shape: 'in lines of 100', word: kLine },
];
const kRuns = Number(process.env.BRIMEL_BENCH_RUNS ?? 5);
// Only bounds the waits: the editor once took tens of seconds for each step at 5 MB.
const kWaitMs = 600000;

// Selects the card of `id`, once the list shows it, and waits for its detail.
const kSelect = `
  const [id, done] = arguments;
  const shown = () => document.querySelector('[data-testid="detail-edit-start"]') ? done(true) : setTimeout(shown, 5);
  const listed = () => {
    const card = document.querySelector('[data-testid="clip-card-' + id + '"]');
    if (!card) return setTimeout(listed, 5);
    card.click();
    shown();
  };
  listed();`;

// The element that takes the keys: the text area, or the long-text editor's content.
const kTyped = 'textarea[data-testid="detail-edit"], [data-testid="detail-edit"] .cm-content';

// Clicks the pencil and answers the ms to the frame that shows the editor, and which it is.
const kOpen = `
  const done = arguments[0];
  const t0 = performance.now();
  document.querySelector('[data-testid="detail-edit-start"]').click();
  const wait = () => {
    const area = document.querySelector('${kTyped}');
    if (!area) return setTimeout(wait, 1);
    const kind = area.tagName === 'TEXTAREA' ? 'a text area' : 'the long-text editor';
    requestAnimationFrame(() => setTimeout(() => done({ ms: performance.now() - t0, kind })));
  };
  wait();`;

// Times the next key the editor takes: from its keydown to the frame drawn after its input.
const kArmKey = `
  const area = document.querySelector('${kTyped}');
  window.__keyMs = null;
  area.addEventListener('keydown', () => {
    const t0 = performance.now();
    area.addEventListener('input', () => requestAnimationFrame(() => setTimeout(() => (window.__keyMs = performance.now() - t0))), { once: true });
  }, { once: true });`;

const kKeyMs = `
  const done = arguments[0];
  const wait = () => (window.__keyMs === null ? setTimeout(wait, 1) : done(window.__keyMs));
  wait();`;

const session = await startSession('bench-clip-edit', { skipOnboarding: true, ...renderingOptions });
try {
  const { driver } = session;
  await driver.manage().setTimeouts({ script: kWaitMs, pageLoad: kWaitMs });
  await prepareHistory(session, kClips);
  console.log(`drawn with ${renderingName}; ${kClips} clips in the page; ${kRuns} runs of each step`);
  for (const { size, shape, word } of kClipShapes) {
    makeBigClip(testDatabase(session), size, kBigClipId, word);
    await session.openPage('history');
    const opens = [];
    const keys = [];
    let kind = '';
    for (let run = 0; run < kRuns; run++) {
      await driver.executeAsyncScript(kSelect, kBigClipId);
      const opened = await driver.executeAsyncScript(kOpen);
      opens.push(opened.ms);
      kind = opened.kind;
      const area = await driver.findElement({ css: kTyped });
      for (let key = 0; key < 3; key++) {
        await driver.executeScript(kArmKey);
        await area.sendKeys('x');
        keys.push(await driver.executeAsyncScript(kKeyMs));
      }
      if (run === 0) await session.screenshot(`editing-${size}`);
      await (await session.find('detail-cancel')).click();
    }
    console.log(`a clip of ${size.toLocaleString('en')} characters ${shape}, in ${kind}:`);
    const each = (xs) => xs.map((x) => x.toFixed(0)).join(', ');
    console.log(`  pencil to the editor drawn: ${describe(opens)}; each: ${each(opens)}`);
    console.log(`  key to the frame after the editor took it: ${describe(keys)}; each: ${each(keys)}`);
  }
} finally {
  await session.quit();
}
