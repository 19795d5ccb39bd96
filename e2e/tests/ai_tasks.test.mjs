// The AI work on a new clip in the real program: a text copied in another program is classified
// and summarised by a local server that speaks Ollama's generate API, the row and the page follow.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startLocalServer } from '../lib/local_server.mjs';
import { copyWithXclip, startSession, waitFor, waitForMapState } from '../lib/session.mjs';
import { startZenity } from '../lib/zenity.mjs';

const kTestTimeout = { timeout: 180000 };

// POST /api/generate: a classification for the classifier's prompt, a summary for the other one.
function startFakeOllama() {
  return startLocalServer((req, res) => {
    if (req.method !== 'POST' || req.url !== '/api/generate') {
      res.writeHead(404).end();
      return;
    }
    const { prompt, model, stream } = JSON.parse(req.body);
    const response = prompt.startsWith('Summarize')
      ? '  Notes from the quarterly review meeting.  '
      : '```json\n{"content_type":"text","tags":["Meeting","Review"],"suggested_project":null}\n```';
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify({ model, created_at: '2026-12-15T00:00:00Z', response, done: !stream }));
  });
}

describe('the AI tasks of a new clip', kTestTimeout, () => {
  let session;
  let ollama;
  let source;

  before(async () => {
    ollama = await startFakeOllama();
    session = await startSession('ai-tasks', { skipOnboarding: true });
    await session.call('set_setting', { key: 'ollama_url', value: `${ollama.url}/` });
    await session.openPage({ show: false });
    await session.listen('clip-added');
    await session.listen('clip-updated');
    await session.listen('clip-summarized');
    source = await startZenity('brimel-e2e-ai-source', ['--info', '--text=another program']);
  });
  after(async () => {
    source?.stop();
    ollama?.close();
    await session?.quit();
  });

  test('a copied text gets its tags and its summary from the local model', async () => {
    const window = await session.mainWindow();
    await session.call('plugin:window|hide', { label: 'main' });
    await waitForMapState(window, false);
    await source.activate();
    const text = `Meeting notes for the quarterly review: ${'budget, hiring and the roadmap were discussed. '.repeat(5)}`;
    assert.ok(Buffer.byteLength(text) > 200, 'long enough for a summary');
    const copy = copyWithXclip(text);
    let clip;
    try {
      [clip] = await session.waitForEvents('clip-added', 1);
    } finally {
      copy.stop();
    }
    assert.equal(clip.content, text);

    const [updated] = await session.waitForEvents('clip-updated', 1);
    assert.deepEqual(updated, { content_type: 'text', id: clip.id, tags: ['meeting', 'review'] });
    const [summarized] = await session.waitForEvents('clip-summarized', 1);
    assert.deepEqual(summarized, { id: clip.id, summary: 'Notes from the quarterly review meeting.' });

    const stored = await waitFor(
      async () => (await session.call('get_clips', { projectId: null, limit: 10 })).find((c) => c.id === clip.id),
      { what: 'the stored clip' },
    );
    assert.deepEqual(stored.tags, ['meeting', 'review']);
    assert.equal(stored.summary, 'Notes from the quarterly review meeting.');

    // Both requests went to the generate route, with the address's trailing "/" dropped.
    const generate = ollama.requests.filter((r) => r.url === '/api/generate');
    assert.equal(generate.length, 2);
    for (const r of generate) assert.equal(JSON.parse(r.body).model, 'llama3.2');

    await session.call('show_main_window');
    await waitForMapState(window, true);
    await waitFor(
      () =>
        session.driver.executeScript(
          'const card = document.querySelector(arguments[0]); return card !== null && card.innerText.includes("meeting");',
          `[data-testid="clip-card-${clip.id}"]`,
        ),
      { what: 'the card to show the tags' },
    );
    await session.screenshot('tagged-clip');
  });
});
