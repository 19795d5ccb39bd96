// How the history list performs in the real web view: the time from the page receiving the 500
// clips of a 10,000-clip history to the list's first paint, and the frames dropped while the list
// is scrolled from top to bottom at a steady speed. A benchmark, run by hand, never by the tests:
//
//   bash e2e/run.sh e2e/bench/clip_list.bench.mjs   (BRIMEL_BENCH_RUNS, default 10; BRIMEL_BENCH_RENDERING)
//
// How the first paint is taken: list_paint.mjs.

import { By } from 'selenium-webdriver';

import { startSession } from '../lib/session.mjs';
import { median, prepareHistory, renderingName, renderingOptions } from './bench_setup.mjs';
import { measureListPaints } from './list_paint.mjs';

const kClips = 10000;
const kRuns = Number(process.env.BRIMEL_BENCH_RUNS ?? 10);
const kScrollPxPerFrame = 40;

const session = await startSession('bench-clip-list', { skipOnboarding: true, ...renderingOptions });
try {
  const { driver } = session;
  await prepareHistory(session, kClips);
  await session.openPage();
  const samples = await measureListPaints(session, kRuns);
  const paints = samples.map((s) => s.paint);
  const commits = samples.map((s) => s.commit);

  // The pace of frames while nothing changes, to tell the web view's own frame rate from the list's.
  const idle = await driver.executeAsyncScript(
    `const done = arguments[0];
     const stamps = [];
     const tick = (t) => {
       stamps.push(t);
       if (stamps.length < 120) requestAnimationFrame(tick);
       else {
         const gaps = stamps.slice(1).map((s, i) => s - stamps[i]).sort((a, b) => a - b);
         done({ median: gaps[Math.floor(gaps.length / 2)], longest: gaps[gaps.length - 1] });
       }
     };
     requestAnimationFrame(tick);`,
  );

  // Scrolls the list to its end, one step per frame, and counts the frames that came late.
  await driver.manage().setTimeouts({ script: 180000 });
  const scroll = await driver.executeAsyncScript(
    `const [step, done] = arguments;
     const box = document.querySelector('[data-testid="clip-list-scroll"]');
     box.scrollTop = 0;
     const stamps = [];
     const tick = (t) => {
       stamps.push(t);
       if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1) {
         const gaps = stamps.slice(1).map((s, i) => s - stamps[i]);
         const frame = [...gaps].sort((a, b) => a - b)[Math.floor(gaps.length / 2)];
         const dropped = gaps.reduce((n, g) => n + Math.max(0, Math.round(g / frame) - 1), 0);
         done({ frames: stamps.length, frame, dropped, longest: Math.max(...gaps), height: box.scrollHeight,
                cards: document.querySelectorAll('[data-testid^="clip-card-"]').length });
         return;
       }
       box.scrollTop += step;
       requestAnimationFrame(tick);
     };
     requestAnimationFrame(tick);`,
    kScrollPxPerFrame,
  );
  const footer = await driver.findElement(By.css('[data-testid="clip-list"]')).getText();
  console.log(`drawn with ${renderingName}`);
  console.log(`history of ${kClips} clips; the list holds ${footer.match(/(\d+) clips?/)?.[1] ?? '?'}`);
  console.log(
    `first paint after the clips arrive: median ${median(paints).toFixed(1)} ms, ` +
      `slowest ${Math.max(...paints).toFixed(1)} ms over ${paints.length} runs ` +
      `(cards in the page after ${median(commits).toFixed(1)} ms)`,
  );
  console.log(`frames while nothing changes: median ${idle.median.toFixed(1)} ms, longest ${idle.longest.toFixed(1)} ms`);
  console.log(
    `scroll at ${kScrollPxPerFrame} px a frame over ${scroll.height} px: ${scroll.frames} frames of ` +
      `${scroll.frame.toFixed(1)} ms, ${scroll.dropped} dropped, longest gap ${scroll.longest.toFixed(1)} ms, ` +
      `${scroll.cards} cards in the page at the end`,
  );
} finally {
  await session.quit();
}
