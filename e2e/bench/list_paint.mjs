// The history list's first paint in the page: each run empties the list with a search that finds
// nothing, then clears the search, so that the store fetches the 500 newest clips again and the
// list draws them from nothing. Answers, per run, the time from the search cleared and from the
// clips' arrival in the store (the `clips-received` mark) to the cards entering the page
// (`commit`) and to the frame that shows them (`paint`).
//
// The first paint is taken by a task queued from the first animation frame after the first card
// entered the page: it runs once that frame has been drawn.

import { By } from 'selenium-webdriver';

const kNoMatch = 'zzzz-nothing-matches';

// Puts a whole text into a field as one edit (one search, where typing runs one a key); the
// page's time of the edit is left in window.__benchTyped.
export function typeAtOnce(field, text) {
  return field.getDriver().executeScript(
    `const [field, text] = arguments;
     window.__benchTyped = performance.now();
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, text);
     field.dispatchEvent(new Event('input', { bubbles: true }));`,
    field,
    text,
  );
}

export async function measureListPaints(session, runs, { timeout = 20000 } = {}) {
  const { driver } = session;
  const search = await session.find('topbar-search', { timeout });
  await session.find(By.css('[data-testid^="clip-card-"]'), { timeout });
  const samples = [];
  for (let run = 0; run < runs; run++) {
    await typeAtOnce(search, kNoMatch);
    await session.find('clips-empty', { timeout });
    await driver.executeScript(`
      performance.clearMarks('clips-received');
      window.__benchPaint = new Promise((resolve) => {
        const seen = () => document.querySelector('[data-testid^="clip-card-"]');
        const observer = new MutationObserver(() => {
          if (!seen()) return;
          observer.disconnect();
          const committed = performance.now();
          // A task queued from the next frame's callback runs once that frame is drawn.
          requestAnimationFrame(() => setTimeout(() => {
            const [mark] = performance.getEntriesByName('clips-received');
            const painted = performance.now();
            resolve({
              fromClear: painted - window.__benchTyped,
              commit: mark ? committed - mark.startTime : null,
              paint: mark ? painted - mark.startTime : null,
            });
          }));
        });
        observer.observe(document.body, { childList: true, subtree: true });
      });`);
    await typeAtOnce(search, '');
    const ms = await driver.executeAsyncScript('const done = arguments[0]; window.__benchPaint.then(done);');
    if (ms.paint !== null) samples.push(ms);
  }
  return samples;
}
