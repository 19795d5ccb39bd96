// A token copied in another program becomes a secret clip that expires: the page hears of it
// (clip-added, then secret-detected), and once the expiry sweep has deleted it the database's
// files hold no piece of it. The secret lifetime is set to zero minutes, so the clip is due at
// the sweep after its capture; the sweep runs at start and then once a minute, so the test waits
// for the one a minute after the start.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { newToken, tracesOf } from '../lib/secret_traces.mjs';
import { copyWithXclip, sessionDatabaseFile, startSession, waitFor } from '../lib/session.mjs';
import { startZenity } from '../lib/zenity.mjs';

const kTestTimeout = { timeout: 180000 };
const kSweepWaitMs = 90000; // the sweep period (60 s) with room to spare

// Records the payloads of several events in one list, in the order the page receives them.
async function listenInOrder(session, names) {
  await session.driver.executeScript(
    `const [names] = arguments;
     window.__e2eInOrder = [];
     return Promise.all(names.map((name) =>
       window.__BRIMEL__.listen(name, (e) => window.__e2eInOrder.push({ name, payload: e.payload })))).then(() => true);`,
    names,
  );
  return () => session.driver.executeScript('return window.__e2eInOrder.slice();');
}

describe('a secret copied in another program', kTestTimeout, () => {
  let session;
  let source;
  let dbFile;

  before(async () => {
    session = await startSession('secret-expiry');
    dbFile = sessionDatabaseFile(session);
    // The copy is made while another program is in front: the program's own copies are not captured.
    source = await startZenity('brimel-e2e-secret-source', ['--info', '--text=another program']);
    await source.activate();
  });
  after(async () => {
    source?.stop();
    await session?.quit();
  });

  test('is announced as a secret, expires, and leaves no byte of itself in the database files', async (t) => {
    assert.equal(await session.call('set_setting', { key: 'secret_ttl_minutes', value: '0' }), null);
    const announced = await listenInOrder(session, ['clip-added', 'secret-detected']);
    await session.listen('clips-expired');

    const token = newToken();
    const copy = copyWithXclip(token);
    let clip;
    try {
      const events = await waitFor(
        async () => {
          const list = await announced();
          return list.length >= 2 ? list : null;
        },
        { what: 'clip-added and secret-detected in the page' },
      );
      assert.deepEqual(events.map((e) => e.name), ['clip-added', 'secret-detected']);
      clip = events[0].payload;
      assert.equal(clip.content, token);
      assert.equal(clip.content_type, 'secret');
      assert.equal(clip.is_secret, true);
      assert.equal(clip.expires_at, clip.created_at, 'a lifetime of zero minutes');
      assert.deepEqual(events[1].payload, { id: clip.id, preview: token.slice(0, 20) });
    } finally {
      copy.stop();
    }
    assert.notDeepEqual(tracesOf(token, dbFile), [], 'the check sees the stored secret');

    const startedWaiting = Date.now();
    const [expired] = await waitFor(
      async () => {
        const list = await session.events('clips-expired');
        return list.length > 0 ? list : null;
      },
      { timeout: kSweepWaitMs, interval: 500, what: 'the expiry sweep (clips-expired)' },
    );
    t.diagnostic(`swept ${Date.now() - startedWaiting} ms after the capture`);
    assert.equal(expired, 1);
    const left = await session.call('get_clips', { projectId: null, limit: 500 });
    assert.ok(!left.some((c) => c.id === clip.id), 'the clip is gone from the history');

    assert.deepEqual(tracesOf(token, dbFile), []);
  });
});
