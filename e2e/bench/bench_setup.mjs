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

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// WebDriver needs test mode, whose web view composites with GL (software GL on a machine without a
// GPU); BRIMEL_BENCH_CPU_RENDERING=1 draws with the CPU instead, closer to the program outside test
// mode, which turns compositing off.
export const cpuRendering = process.env.BRIMEL_BENCH_CPU_RENDERING === '1';
export const renderingOptions = cpuRendering ? { env: { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1' } } : {};
export const renderingName = cpuRendering ? 'the CPU' : 'GL compositing';
