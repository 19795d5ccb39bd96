// What the benchmarks share: how the web view draws, a history of generated clips written
// straight into the test database, and the median.

import { execFileSync } from 'node:child_process';
import path from 'node:path';

// The test-mode database of a session's sandbox.
export const testDatabase = (session) => path.join(session.sandbox.tmp, 'brimel-e2e', 'brimel.db');

// `count` clips of four kinds, the newest first, and a history limit that keeps them all.
export function fillHistory(file, count) {
  execFileSync('sqlite3', [file], {
    input: `BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count})
INSERT INTO clips (id, content, content_type, project_id, source_app, created_at)
SELECT printf('bench-%08d', i),
       CASE i % 4 WHEN 0 THEN 'https://example.org/page/' || i
                  WHEN 1 THEN 'Clip ' || i || ' of the benchmark' || char(10) || hex(randomblob(24))
                  WHEN 2 THEN 'const value' || i || ' = compute(' || i || ');'
                  ELSE 'Une note ' || i || ' assez longue pour passer sur plusieurs lignes, ' || hex(randomblob(40)) END,
       CASE i % 4 WHEN 0 THEN 'url' WHEN 2 THEN 'code' ELSE 'text' END,
       NULL, CASE i % 3 WHEN 0 THEN 'firefox' WHEN 1 THEN 'code' ELSE 'terminal' END,
       CAST(strftime('%s', 'now') AS INTEGER) * 1000 - i * 1000
FROM n;
INSERT OR REPLACE INTO settings (key, value) VALUES ('history_limit', '${count * 10}');
COMMIT;
`,
  });
}

// Makes the newest clip of `fillHistory` (or the clip `id`) a text of `bytes` characters on one
// line, as a pasted log line, minified file or encoded blob is: the worst case for a preview of
// its first lines. A `word` that ends a line makes lines of its length instead.
export const kBigClipId = 'bench-00000001';
export function makeBigClip(file, bytes, id = kBigClipId, word = 'lorem ipsum ') {
  execFileSync('sqlite3', [file], {
    input: `UPDATE clips SET content = substr(replace(hex(zeroblob(${Math.ceil(bytes / word.length)})), '00', '${word}'), 1, ${bytes})
WHERE id = '${id}';
`,
  });
}

// `count` snippets in the folder "General", "Snippet 1" changed last; two in three have a shortcut.
export function fillSnippets(file, count) {
  execFileSync('sqlite3', [file], {
    input: `BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count})
INSERT INTO vault_items (title, content, folder, shortcut, type, created_at, updated_at)
SELECT 'Snippet ' || i,
       'Bonjour,' || char(10) || 'voici le modele ' || i || ' : ' || hex(randomblob(30)) || char(10) || 'Cordialement',
       'General', CASE WHEN i % 3 = 0 THEN NULL ELSE 'snip' || i END,
       CASE i % 4 WHEN 0 THEN 'code' WHEN 1 THEN 'text' WHEN 2 THEN 'email' ELSE 'url' END,
       CAST(strftime('%s', 'now') AS INTEGER) * 1000 - i * 1000,
       CAST(strftime('%s', 'now') AS INTEGER) * 1000 - i * 1000
FROM n;
COMMIT;
`,
  });
}

// Puts `count` generated clips into the database of a new session (started with skipOnboarding),
// and answers its main window (still hidden).
export async function prepareHistory(session, count) {
  fillHistory(testDatabase(session), count);
  return session.mainWindow();
}

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// WebDriver needs test mode, whose web view composites with GL (software GL on a machine without a
// GPU). BRIMEL_BENCH_RENDERING chooses another way of drawing:
//   cpu           composited, with the CPU drawing the layers;
//   uncomposited  no compositing at all, as the program draws outside test mode (WebDriver's
//                 screenshots never come back then, which no benchmark takes).
const kRenderings = {
  gl: { name: 'GL compositing', env: {} },
  cpu: { name: 'the CPU (composited)', env: { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1' } },
  uncomposited: {
    name: 'the CPU without compositing, as outside test mode',
    env: { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1', WEBKIT_DISABLE_COMPOSITING_MODE: '1' },
  },
};
const renderingKey = process.env.BRIMEL_BENCH_RENDERING ?? 'gl';
if (!(renderingKey in kRenderings)) {
  throw new Error(`BRIMEL_BENCH_RENDERING: "${renderingKey}" is none of ${Object.keys(kRenderings).join(', ')}`);
}
export const renderingOptions = { env: kRenderings[renderingKey].env };
export const renderingName = kRenderings[renderingKey].name;
