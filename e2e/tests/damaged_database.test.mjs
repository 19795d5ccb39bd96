// A history file that is no database, or one cut short, stops the start with exit code 1 and its
// line on standard error, and says so where a desktop user sees it: a desktop notice with the
// error and the file's path. The file keeps every byte, and no journal file is made beside it.

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  makeSandbox,
  runTool,
  startInSandbox,
  startNotificationServer,
  trayIconCentre,
  waitFor,
  within,
} from '../lib/session.mjs';

const kTestTimeout = { timeout: 180000 };
const kClips = 3000;

const sha256 = (file) => createHash('sha256').update(fs.readFileSync(file)).digest('hex');
// Notification services read the body as markup: the program escapes what it says.
const kEntities = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
const unmarkup = (text) =>
  text.replace(/&(#\d+|\w+);/g, (entity, name) =>
    name.startsWith('#') ? String.fromCodePoint(Number(name.slice(1))) : (kEntities[name] ?? entity),
  );

async function sql(dbFile, statement) {
  const r = await runTool('sqlite3', ['-cmd', '.timeout 10000', dbFile, statement]);
  assert.equal(r.code, 0, `sqlite3 ${statement}: ${r.stderr.trim()}`);
  return r.stdout.trim();
}

// A history the program itself made and closed, filled with kClips clips: large enough that half
// of it lies far past the header.
async function makeRealHistory(sandbox, dbFile) {
  const maker = startInSandbox(sandbox, 'maker');
  await trayIconCentre(maker.pid);
  await sql(
    dbFile,
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${kClips})
     INSERT INTO clips (id, content, content_type, created_at)
     SELECT 'clip-' || i, 'history clip ' || i || ' ' || hex(randomblob(40)), 'text', i FROM n`,
  );
  assert.deepEqual(await maker.stop('SIGTERM'), { code: 0, signal: null }, maker.logLines().join('\n'));
  // At its close SQLite copied the log into the file and removed it.
  assert.ok(!fs.existsSync(`${dbFile}-wal`), 'the log is gone with the program');
}

const kCases = [
  {
    what: 'a file that is no database',
    lay: async (sandbox, dbFile) => {
      fs.mkdirSync(sandbox.appFolder, { recursive: true, mode: 0o700 });
      fs.writeFileSync(dbFile, 'these are notes, not a history\n'.repeat(200));
    },
    error: () => 'file is not a database',
  },
  {
    what: 'a history cut to half its size',
    lay: async (sandbox, dbFile) => {
      await makeRealHistory(sandbox, dbFile);
      const size = fs.statSync(dbFile).size;
      fs.truncateSync(dbFile, Math.floor(size / 2));
      return size;
    },
    error: (dbFile, fullSize) =>
      `the database file is cut short: it holds ${fs.statSync(dbFile).size} of its ${fullSize} bytes`,
  },
];

describe('a damaged history at start', kTestTimeout, () => {
  let notices;

  before(async () => {
    notices = await startNotificationServer();
  });
  after(async () => {
    await notices?.stop();
  });

  for (const [i, c] of kCases.entries()) {
    test(`${c.what}: exit 1, its line, a notice with the error and the path, the file untouched`, async () => {
      const sandbox = makeSandbox(`damaged-database-${i + 1}`, { testMode: false });
      try {
        const dbFile = path.join(sandbox.appFolder, 'brimel.db');
        const fullSize = await c.lay(sandbox, dbFile);
        const error = c.error(dbFile, fullSize);
        const hash = sha256(dbFile);
        const noticesBefore = notices.notices().length;

        const start = startInSandbox(sandbox, 'start');
        assert.deepEqual(await within(start.exited, 'the start to end'), { code: 1, signal: null });
        assert.ok(
          start.logLines().includes(`Failed to initialize Brimel database: ${error}`),
          start.logLines().join('\n'),
        );
        await waitFor(() => notices.notices().length > noticesBefore, { what: 'the desktop notice' });
        assert.deepEqual(
          notices.notices().slice(noticesBefore).map((n) => ({ ...n, body: unmarkup(n.body) })),
          [{ summary: 'Brimel', body: `Impossible d'ouvrir l'historique de Brimel : ${error} (${dbFile})` }],
        );

        assert.equal(sha256(dbFile), hash, 'the file keeps every byte');
        for (const suffix of ['-wal', '-shm', '-journal']) {
          assert.ok(!fs.existsSync(dbFile + suffix), `no ${suffix} file beside it`);
        }
      } finally {
        await sandbox.remove();
      }
    });
  }
});
