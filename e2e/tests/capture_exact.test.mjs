// Texts copied in another program are stored byte for byte, whatever their size and however the
// owner hands them over: above 1 MiB an X client sends a selection in pieces (INCR), a text offered
// only as text/plain keeps its CR LF line ends, one offered in a named charset is stored as its
// UTF-8. What the program puts back on the clipboard is the same bytes again. An owner is asked
// only for targets it lists: one sending a large text in pieces serves nothing else meanwhile.

import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { after, before, describe, test } from 'node:test';

import { kWaitMs, offerTargets, runTool, sessionDatabaseFile, startSession, waitFor } from '../lib/session.mjs';
import { startZenity } from '../lib/zenity.mjs';

// Long enough for each test to time out on its own waits.
const kTestTimeout = { timeout: 360000 };

// A text of exactly `size` UTF-8 bytes, new at every run: CR LF and LF line ends, letters of one
// to four bytes, a tab, and trailing blanks on its lines.
function textOfSize(size) {
  const head = Buffer.from(`copied exactly, ${size} bytes, ${randomBytes(8).toString('hex')}\r\n`);
  const line = Buffer.from('ligne « é » 中文 🙂\tend  \r\nsecond line\n');
  const parts = [head];
  let length = head.length;
  while (length + line.length <= size) {
    parts.push(line);
    length += line.length;
  }
  parts.push(Buffer.alloc(size - length, 'x'));
  return Buffer.concat(parts);
}

const sha3 = (bytes) => createHash('sha3-256').update(bytes).digest('hex').toUpperCase();

// Offers `bytes` on the clipboard as the one target `target` (xclip's default is UTF8_STRING)
// until stop().
function offer(bytes, target) {
  const args = ['-quiet', '-selection', 'clipboard', ...(target ? ['-t', target] : []), '-i'];
  const child = spawn('xclip', args, { stdio: ['pipe', 'ignore', 'ignore'] });
  child.stdin.end(bytes);
  return {
    stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    },
  };
}

function clipboardBytes() {
  return new Promise((resolve, reject) => {
    execFile('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'buffer', timeout: kWaitMs, maxBuffer: 64 << 20 },
      (error, stdout, stderr) => (error ? reject(new Error(`xclip -o: ${stderr.toString().trim() || error}`)) : resolve(stdout)));
  });
}

describe('texts copied in another program, stored exactly', kTestTimeout, () => {
  let session;
  let source;
  let dbFile;

  // The id of the clip whose content is `expected` byte for byte, as sqlite3 reads the database.
  async function storedId(expected) {
    const r = await runTool('sqlite3', [
      '-cmd',
      '.timeout 10000',
      dbFile,
      `SELECT id FROM clips WHERE length(CAST(content AS BLOB)) = ${expected.length} ` +
        `AND hex(sha3(content, 256)) = '${sha3(expected)}'`,
    ]);
    assert.equal(r.code, 0, `sqlite3: ${r.stderr.trim()}`);
    return r.stdout.trim() || null;
  }
  // Copies `offered` as `target` and waits until a clip holds `expected`; answers its id.
  async function copyAndFind(offered, { target, expected = offered, what }) {
    const copy = offer(offered, target);
    try {
      return await waitFor(() => storedId(expected), { interval: 200, what });
    } finally {
      copy.stop();
    }
  }

  before(async () => {
    session = await startSession('capture-exact');
    dbFile = sessionDatabaseFile(session);
    // Copies are captured only while another program is in front.
    source = await startZenity('brimel-e2e-exact-source', ['--info', '--text=another program']);
    await source.activate();
  });
  after(async () => {
    source?.stop();
    if (session) {
      await session.screenshot('last').catch(() => {});
      await session.quit();
    }
  });

  let large;

  test('texts just under and over 1 MiB and one of 10 MB are stored byte for byte', async (t) => {
    // xclip hands over in one piece up to 1,048,575 bytes here, and in pieces above.
    for (const size of [1048575, 1048577, 10000000]) {
      const text = textOfSize(size);
      const copiedAt = Date.now();
      const id = await copyAndFind(text, { what: `the ${size}-byte text stored byte for byte` });
      t.diagnostic(`${size} bytes stored ${Date.now() - copiedAt} ms after the copy`);
      if (size === 10000000) large = { id, text };
    }
  });

  test('a text offered only as text/plain keeps its CR LF line ends', async () => {
    const text = Buffer.from(`first line « é »\r\nsecond line\r\n\r\nlast ${randomBytes(4).toString('hex')}\r\n`);
    await copyAndFind(text, { target: 'text/plain', what: 'the CR LF text stored byte for byte' });
  });

  test('a text offered in a named charset is stored as its UTF-8', async () => {
    const text = `Crème brûlée à la française ${randomBytes(4).toString('hex')}\r\nÀ bientôt\n`;
    await copyAndFind(Buffer.from(text, 'latin1'), {
      target: 'text/plain;charset=ISO-8859-1',
      expected: Buffer.from(text, 'utf8'),
      what: 'the ISO-8859-1 text stored as UTF-8',
    });
  });

  test('a 10 MB clip with CR LF line ends put back on the clipboard gives other programs the same bytes', async () => {
    assert.ok(large, 'the 10 MB clip of the first test');
    // The clip goes from the history to the clipboard inside the page, as the user's copy does.
    const copied = await session.driver.executeScript(
      `const [id] = arguments;
       return window.__BRIMEL__.invoke('get_clips', { projectId: null, limit: 500 })
         .then((clips) => window.__BRIMEL__.invoke('copy_to_clipboard', { content: clips.find((c) => c.id === id).content }))
         .then(() => 'copied', (e) => String(e));`,
      large.id,
    );
    assert.equal(copied, 'copied');
    const back = await clipboardBytes();
    assert.equal(back.length, large.text.length);
    assert.ok(back.equals(large.text), 'the same bytes');
  });

  test('an owner that offers neither text nor an image is asked for nothing it does not list', async () => {
    const owner = await offerTargets({ 'application/x-spreadsheet-cells': 'A1\tB1' });
    try {
      // The text's read and the image's each ask for the targets first.
      await waitFor(() => owner.requests().length >= 2, { what: 'the watcher to read the owner twice' });
      // Room for a request that should not come.
      await new Promise((resolve) => setTimeout(resolve, 1500));
      assert.deepEqual([...new Set(owner.requests())], ['TARGETS']);
    } finally {
      await owner.stop();
    }
  });
});
