// The statistics page in the real web view, with the program in time zones far from UTC: the
// clips made now land on today's bar, which is the local date the core counts them under, and the
// type pie is drawn, a full disc when only one type is there.
//
// The two zones are 26 hours apart: whatever the time of the run, the local date of at least one
// of them is not the UTC date, so a page that took its days from UTC would put the clips on the
// wrong bar there.

import assert from 'node:assert/strict';
import { after, describe, test } from 'node:test';
import { By } from 'selenium-webdriver';

import { startSession, waitFor } from '../lib/session.mjs';

const kTestTimeout = { timeout: 240000 };
// The chart colours of the types the test makes.
const kTypeColours = { text: '#6366f1', url: '#06b6d4', code: '#f59e0b' };

const kZones = [
  { zone: 'Pacific/Kiritimati', slug: 'kiritimati', offsetMinutes: -840, types: ['text', 'text', 'text', 'url'] },
  { zone: 'Etc/GMT+12', slug: 'gmt-12', offsetMinutes: 720, types: ['code', 'code'] },
];

// yyyy-MM-dd of the moment `ms` in `zone`, put together from its parts: no locale writes dates
// that way everywhere (ICU has changed en-CA's order between versions).
function localDate(zone, ms = Date.now()) {
  const parts = new Intl.DateTimeFormat('en-US', {
    timeZone: zone,
    numberingSystem: 'latn',
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
  }).formatToParts(ms);
  const part = (type) => parts.find((p) => p.type === type).value;
  return `${part('year')}-${part('month')}-${part('day')}`;
}

// The date `days` calendar days before the yyyy-MM-dd `date`.
function daysBefore(date, days) {
  const [y, m, d] = date.split('-').map(Number);
  return new Date(Date.UTC(y, m - 1, d - days)).toISOString().slice(0, 10);
}

// "lun. 14" for a yyyy-MM-dd date: written out here, not by this node's locale data.
const kFrenchWeekdays = ['dim.', 'lun.', 'mar.', 'mer.', 'jeu.', 'ven.', 'sam.'];
function frenchLabel(date) {
  const [y, m, d] = date.split('-').map(Number);
  return `${kFrenchWeekdays[new Date(Date.UTC(y, m - 1, d)).getUTCDay()]} ${d}`;
}

describe('the statistics page in far time zones', kTestTimeout, () => {
  // The driver runs one session at a time: each test ends its own, and a failed test's is ended
  // before the next starts.
  let session;
  const endSession = async () => {
    const ending = session;
    session = undefined;
    await ending?.quit();
  };
  const localDiffersFromUtc = [];
  after(endSession);

  for (const { zone, slug, offsetMinutes, types } of kZones) {
    test(`in ${zone}, clips made now are on the bar of the local day`, async () => {
      await endSession().catch(() => {});
      session = await startSession(`stats-${slug}`, { env: { TZ: zone }, skipOnboarding: true });
      const { driver } = session;
      // The text as laid out, with each run of white space as one space.
      const textOf = (id) =>
        driver.executeScript(
          `return document.querySelector('[data-testid="${id}"]').innerText.replace(/\\s+/g, ' ').trim()`,
        );

      await session.openPage();
      assert.equal(
        await driver.executeScript('return new Date().getTimezoneOffset()'),
        offsetMinutes,
        `the web view runs in ${zone}`,
      );

      const inbox = (await session.call('get_projects')).find((p) => p.id === 'inbox');

      // The page reads the statistics each time it is opened: from another page to this one.
      async function openStats() {
        await (await session.find('nav-clips')).click();
        await session.find('clip-list');
        await driver.findElement(By.css('button[title="Statistiques"]')).click();
        await session.find('stats-activity');
      }
      const weekBars = async () =>
        JSON.parse(
          await driver.executeScript(
            `return JSON.stringify([...document.querySelectorAll('[data-testid="stats-activity"] [data-testid="bar-row"]')]
               .map((row) => [row.querySelector('[data-testid="bar-label"]').textContent,
                              Number(row.querySelector('[data-testid="bar-value"]').textContent)]))`,
          ),
        );

      // Made, counted and shown on one local day: a run that crosses the zone's midnight starts again.
      let today;
      let stats;
      let bars;
      for (let attempt = 0; ; attempt++) {
        today = localDate(zone);
        await session.call('dev_reset_test_db');
        const made = [];
        for (const [i, contentType] of types.entries()) {
          made.push(await session.call('dev_seed_test_clip', { content: `clip ${i} of ${zone}`, contentType }));
        }
        await session.call('assign_clip_to_project', { clipId: made[0].id, projectId: 'inbox' });
        stats = await session.call('get_stats');
        await openStats();
        bars = await weekBars();
        if (localDate(zone) === today || attempt === 2) break;
      }
      localDiffersFromUtc.push(today !== new Date().toISOString().slice(0, 10));

      assert.deepEqual(stats.by_day, [[today, types.length]], 'the core counts the clips under the local date');
      assert.deepEqual(
        bars,
        [6, 5, 4, 3, 2, 1, 0].map((i) => [frenchLabel(daysBefore(today, i)), i === 0 ? types.length : 0]),
      );

      assert.equal(await textOf('stats-level'), 'Novice');
      assert.equal(await textOf('stats-total'), `${types.length} clips`);
      assert.equal(await textOf('stats-to-next'), `${50 - types.length} avant niveau suivant`);
      assert.equal(await textOf('stats-streak'), '1 jour actif');
      assert.equal(await textOf('stat-today-value'), String(types.length));
      const projectBars = await driver.executeScript(
        `return [...document.querySelectorAll('[data-testid="stats-projects"] [data-testid="bar-label"]')].map((l) => l.textContent)`,
      );
      assert.deepEqual(projectBars, [inbox.name]);

      // What the real renderer drew: one wedge per type, the lone type as the whole disc.
      const counts = [...new Set(types)].map((t) => [t, types.filter((u) => u === t).length]);
      const drawn = JSON.parse(
        await driver.executeScript(
          `return JSON.stringify([...document.querySelectorAll('[data-testid="pie-chart"] path')].map((p) => {
             const box = p.getBBox();
             return [p.getAttribute('fill'), Math.round(box.width), Math.round(box.height)];
           }))`,
        ),
      );
      assert.deepEqual(
        drawn.map(([fill]) => fill),
        counts.map(([t]) => kTypeColours[t]),
      );
      if (counts.length === 1) assert.deepEqual(drawn[0].slice(1), [104, 104]);
      const legend = await driver.executeScript(
        `return [...document.querySelectorAll('[data-testid="pie-legend"] li')].map((li) => li.innerText.replace(/\\s+/g, ' ').trim())`,
      );
      assert.deepEqual(
        legend,
        counts.map(([t, n]) => `${t[0].toUpperCase()}${t.slice(1)} ${Math.round((n / types.length) * 100)}%`),
      );

      // The bars grow over half a second: the picture is taken once they have.
      await waitFor(
        () =>
          driver.executeScript(
            `return [...document.querySelectorAll('[data-testid="bar-fill"], [data-testid="stats-level-bar"]')].every((f) => f.getAnimations().length === 0)`,
          ),
        { what: 'the bars to finish growing' },
      );
      await session.screenshot('page');
      await endSession();
    });
  }

  test('at least one zone had a local date other than the UTC date', () => {
    assert.equal(localDiffersFromUtc.length, kZones.length);
    assert.ok(localDiffersFromUtc.some(Boolean));
  });
});
