// What a secret clip leaves in the program's memory once it is gone from the history: a token is
// copied in another program while the history is open in the page (which receives the clip and
// lists it), the clip is deleted or expires, another copy takes the token's place on the
// clipboard, and then the memory that the program's own code writes into (malloc's, the stacks,
// its data) holds no piece of the token. The web engine's own pages are logged, not judged: the
// program cannot reach them.
//
// Nothing that carries the token comes back to the test through WebDriver: its messages pass
// through the main process. The page is asked for ids and marks only.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { describeHit, findInMemory, mallocOrStackMappings } from '../lib/process_memory.mjs';
import { newToken } from '../lib/secret_traces.mjs';
import { copyWithXclip, programPath, sleep, startSession, waitFor } from '../lib/session.mjs';
import { startZenity } from '../lib/zenity.mjs';

const kTestTimeout = { timeout: 240000 };
const kSweepWaitMs = 90000; // the sweep period (60 s) with room to spare

describe('a secret clip gone from the history', kTestTimeout, () => {
  let session;
  let source;
  const tokens = [];

  // The ids and secret marks of the clips the page has been told of, in order.
  const added = () => session.driver.executeScript('return window.__e2eAdded.slice();');

  // Copies `text` in the other program and waits for its clip: { clip, copy }, `copy` holding the
  // clipboard until stopped.
  async function copyFromSource(text) {
    await source.activate();
    const before = (await added()).length;
    const copy = copyWithXclip(text);
    const clip = await waitFor(async () => (await added())[before], { what: 'clip-added in the page' });
    return { clip, copy };
  }

  before(async () => {
    session = await startSession('secret-clip-memory', { skipOnboarding: true });
    await session.openPage('history');
    await session.driver.executeScript(
      `window.__e2eAdded = [];
       window.__e2eExpired = 0;
       return Promise.all([
         window.__BRIMEL__.listen('clip-added', (e) => window.__e2eAdded.push({ id: e.payload.id, secret: e.payload.is_secret })),
         window.__BRIMEL__.listen('clips-expired', (e) => { window.__e2eExpired += e.payload; }),
       ]).then(() => true);`,
    );
    // The copies are made while another program is in front: the program's own are not captured.
    source = await startZenity('brimel-e2e-secret-memory-source', ['--info', '--text=another program']);
  });
  after(async () => {
    source?.stop();
    await session?.quit();
  });

  const cases = [
    {
      name: 'deleted from the history',
      ttl: '30',
      async remove(session, clip) {
        assert.equal(await session.call('delete_clip', { clipId: clip.id }), null);
      },
    },
    {
      name: 'expired',
      ttl: '0',
      async remove(session) {
        const swept = () => session.driver.executeScript('return window.__e2eExpired;');
        const before = await swept();
        await waitFor(async () => (await swept()) > before, {
          timeout: kSweepWaitMs,
          interval: 500,
          what: 'the expiry sweep (clips-expired)',
        });
      },
    },
  ];

  for (const { name, ttl, remove } of cases) {
    test(`${name}, it leaves no piece of its token in the program's own memory`, async () => {
      assert.equal(await session.call('set_setting', { key: 'secret_ttl_minutes', value: ttl }), null);
      const token = newToken();
      tokens.push(token);
      const { clip, copy } = await copyFromSource(token);
      assert.equal(clip.secret, true, 'the token is taken for a secret');
      // The page lists the new clip, with the token, before it goes.
      await session.find(`clip-card-${clip.id}`);

      await remove(session, clip);
      const left = await session.call('get_clips', { projectId: null, limit: 500 });
      assert.ok(!left.some((c) => c.id === clip.id), 'the clip is gone from the history');

      const next = await copyFromSource(`not a secret ${Date.now()}`);
      copy.stop();
      next.copy.stop();
      assert.equal(next.clip.secret, false);
      // The page's own calls on the new clip (the list it reloads) are answered by then.
      await sleep(1000);

      // Looked for too as the full-text index keeps its words: lower-cased.
      const lowered = tokens.map((t) => t.toLowerCase());
      const hits = findInMemory(session.pid, [...tokens, ...lowered]);
      const ours = new Set(mallocOrStackMappings(session.pid, fs.realpathSync(programPath)).map((m) => m.start));
      const isOurs = (hit) => ours.has(hit.mapping.start);
      const label = (hit) => {
        const at = tokens.indexOf(hit.text);
        return at >= 0 ? `token ${at + 1}` : `token ${lowered.indexOf(hit.text) + 1}, lower-cased`;
      };
      const elsewhere = hits.filter((h) => !isOurs(h));
      console.log(`[secret-clip-memory] main process, web engine's own pages: ${elsewhere.length}`);
      for (const hit of elsewhere) console.log(`[secret-clip-memory]   ${describeHit(hit, label(hit))}`);
      const remaining = hits.filter(isOurs).map((h) => describeHit(h, label(h)));
      for (const line of remaining) console.log(`[secret-clip-memory] left: ${line}`);
      assert.deepEqual(remaining, [], 'the program\'s own memory still holds the token');
    });
  }
});
