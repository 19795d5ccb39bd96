// The web process's memory while clips arrive through the loopback API, as from the browser
// extension: POST /clip, one after another, with the page loaded (the window hidden). Prints the
// web process's private memory (smaps_rollup, Private_Clean + Private_Dirty) and its resident
// size every BRIMEL_BENCH_STEP clips. A benchmark, run by hand, never by the tests:
//
//   bash e2e/run.sh e2e/bench/posted_clips_memory.bench.mjs   (BRIMEL_BENCH_CLIPS, default 20000)

import fs from 'node:fs';

import { helperProcesses } from '../lib/process_memory.mjs';
import { startSession, waitFor } from '../lib/session.mjs';

const kClips = Number(process.env.BRIMEL_BENCH_CLIPS ?? 20000);
const kStep = Number(process.env.BRIMEL_BENCH_STEP ?? 2000);
const kBase = 'http://127.0.0.1:47891';

function memoryMiB(pid) {
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const kb = (field) => Number(rollup.match(new RegExp(`^${field}:\\s+(\\d+)`, 'm'))?.[1] ?? 0);
  return { private: (kb('Private_Clean') + kb('Private_Dirty')) / 1024, rss: kb('Rss') / 1024 };
}

const session = await startSession('bench-posted-memory');
try {
  const secret = await session.call('rotate_extension_secret');
  await session.listen('clip-added');
  const [web] = helperProcesses(session.sandbox, 'WebKitWebProcess');
  if (!web) throw new Error('no web process');
  const show = (posted) => {
    const web_ = memoryMiB(web);
    const main = memoryMiB(session.pid);
    console.log(
      `${String(posted).padStart(6)} posted: web process private ${web_.private.toFixed(1)} MiB, RSS ${web_.rss.toFixed(1)} MiB; ` +
        `main private ${main.private.toFixed(1)} MiB`,
    );
  };
  show(0);
  for (let posted = 1; posted <= kClips; ++posted) {
    const answer = await fetch(`${kBase}/clip`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', 'x-brimel-secret': secret },
      body: JSON.stringify({ content: `posted clip ${posted} from https://example.org/${posted}`, source_url: null }),
    });
    if (answer.status !== 201) throw new Error(`POST /clip answered ${answer.status}: ${await answer.text()}`);
    if (posted % kStep === 0) {
      // The page has had the events up to here.
      await waitFor(() => session.driver.executeScript('return (window.__e2eEvents["clip-added"] || []).length'), {
        what: 'the events',
      });
      await session.driver.executeScript('window.__e2eEvents["clip-added"].length = 0');
      show(posted);
    }
  }
} finally {
  await session.quit();
}
