// The loopback API of the real program, asked with curl as a browser extension would: the
// secret, a clip posted that reaches the page, and a second copy of the program that cannot have
// the port and runs on without it.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { processAlive, runTool, startProgram, startSession, waitFor, waitForMapState } from '../lib/session.mjs';

const kTestTimeout = { timeout: 180000 };
const kBase = 'http://127.0.0.1:47891';

// { status, body } of one curl call.
async function curl(path, { secret, method = 'GET', body, type = 'application/json' } = {}) {
  const args = ['-sS', '-o', '-', '-w', '\n%{http_code}', '-X', method];
  if (secret !== undefined) args.push('-H', `x-brimel-secret: ${secret}`);
  if (body !== undefined) args.push('-H', `Content-Type: ${type}`, '--data-binary', body);
  const r = await runTool('curl', [...args, `${kBase}${path}`]);
  assert.equal(r.code, 0, r.stderr);
  const cut = r.stdout.lastIndexOf('\n');
  return { status: Number(r.stdout.slice(cut + 1)), body: r.stdout.slice(0, cut) };
}

describe('the loopback API of the running program', kTestTimeout, () => {
  let session;
  let secret;

  before(async () => {
    session = await startSession('loopback-api', { skipOnboarding: true });
    await session.openPage({ show: false });
    await session.listen('clip-added');
    await waitFor(() => fs.readFileSync(session.sandbox.logFile, 'utf8').includes('[http-server] Listening on'), {
      what: 'the server to listen',
    });
    secret = await session.call('rotate_extension_secret');
  });
  after(async () => {
    await session?.quit();
  });

  test('it says where it listens and refuses requests without the secret', async () => {
    const log = fs.readFileSync(session.sandbox.logFile, 'utf8');
    assert.match(log, /^\[http-server\] Listening on 127\.0\.0\.1:47891$/m);
    assert.deepEqual(await curl('/stats'), { status: 401, body: '{"success":false,"error":"Unauthorized"}' });
    assert.equal((await curl('/stats', { secret: `${secret}x` })).status, 401);
    const stats = await curl('/stats', { secret });
    assert.equal(stats.status, 200);
    assert.deepEqual(Object.keys(JSON.parse(stats.body)), ['today_clips', 'total_clips', 'total_projects', 'version']);
  });

  test('a posted clip answers 201 and reaches the page', async () => {
    const posted = await curl('/clip', {
      secret,
      method: 'POST',
      body: JSON.stringify({ content: 'sent from the browser', source_url: 'https://example.org/article' }),
    });
    assert.deepEqual(posted, { status: 201, body: '' });
    const [clip] = await session.waitForEvents('clip-added', 1);
    assert.equal(clip.content, 'sent from the browser');
    assert.equal(clip.source_app, 'browser');
    assert.equal(clip.source_url, 'https://example.org/article');

    const recent = JSON.parse((await curl('/recent', { secret })).body);
    assert.equal(recent[0].id, clip.id);
    const window = await session.mainWindow();
    await session.call('show_main_window');
    await waitForMapState(window, true);
    await waitFor(
      () => session.driver.executeScript('return document.querySelector(arguments[0]) !== null', `[data-testid="clip-card-${clip.id}"]`),
      { what: 'the posted clip in the history list' },
    );
    await session.screenshot('posted-clip');
  });

  test('a second copy of the program cannot bind the port and runs on', async () => {
    const second = await startProgram('loopback-second');
    try {
      await waitFor(() => second.logLines().some((l) => l.startsWith('[http-server]')), { what: 'the second copy to try' });
      assert.deepEqual(
        second.logLines().filter((l) => l.startsWith('[http-server]')),
        ['[http-server] Failed to bind port 47891: Address already in use'],
      );
      assert.ok(processAlive(second.pid));
      // The first copy still answers.
      assert.equal((await curl('/stats', { secret })).status, 200);
    } finally {
      await second.stop();
    }
  });
});
