// What the vault's passwords leave in the program's memory once the page is done with them: the
// real page unlocks the vault, saves a credential and fetches its password back, the vault is
// locked, and then the memory that the program's own code writes into (malloc's, the stacks, its
// data) holds no piece of the master password or of the credential's. The copies that the web
// engine keeps in its own pages of the main process, and those of the web process, are logged.
// The program stays dumpable in test mode, and the tests run as root: /proc/PID/mem is readable.
//
// Then the web process as it runs outside test mode (test mode's switch for it): a program of the
// same user, without privileges, cannot read its memory, while it reads the main process's.
//
// The passwords are typed with xdotool, as a person types: WebDriver's own typing would carry them
// through the main process in its automation messages. Nor does the fetched password come back to
// the test; the page answers only a digest of it.

import assert from 'node:assert/strict';
import { randomInt } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By, until } from 'selenium-webdriver';

import { describeHit, findInMemory, helperProcesses, mallocOrStackMappings, mappingsOf } from '../lib/process_memory.mjs';
import { kWaitMs, programPath, runTool, sleep, startSession, waitFor, xdotool } from '../lib/session.mjs';

const kTestTimeout = { timeout: 240000 };
const kAlphabet = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789';

// New at every run, so that nothing else in memory matches by chance. The master password fits in
// a short text's inline buffer, the credential's does not: both kinds of copy are looked for.
const randomText = (prefix, length) => {
  let text = prefix;
  while (text.length < length) text += kAlphabet[randomInt(kAlphabet.length)];
  return text;
};
const kMaster = randomText('Mq', 14);
const kPassword = randomText('Cz', 24);

// FNV-1a over the UTF-16 units: the page answers this instead of the password itself.
const kDigestSource = `(text) => {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 0x01000193) >>> 0;
  return h;
}`;
const digest = new Function(`return ${kDigestSource}`)();

describe('the vault passwords in memory', kTestTimeout, () => {
  let session;
  let driver;
  let window;

  const valueLength = (id) =>
    driver.executeScript(`return document.querySelector('[data-testid="${id}"]').value.length`);

  // Focuses the field and types into it through the X server.
  async function typeInto(id, text) {
    await (await session.find(id)).click();
    await xdotool('windowactivate', '--sync', window);
    await xdotool('type', '--delay', 30, text);
    await waitFor(async () => (await valueLength(id)) === text.length, { what: `${id} to hold what was typed` });
  }

  before(async () => {
    session = await startSession('vault-memory', { skipOnboarding: true });
    driver = session.driver;
    window = await session.mainWindow();
    await session.openPage();
  });
  after(async () => {
    await session?.quit();
  });

  test('after an unlock, a save, a fetch and the lock, the program\'s own memory holds no password', async () => {
    await (await session.find(By.xpath('//*[@data-testid="sidebar"]//button[normalize-space()="Coffre"]'))).click();
    await (await session.find('vault-tab-credentials')).click();
    await typeInto('master-password', kMaster);
    await typeInto('master-password-confirm', kMaster);
    await (await session.find('unlock-submit')).click();
    await session.find('credentials-tab');

    await (await session.find('credential-add')).click();
    const form = await session.find('credential-form');
    await (await session.find('credential-label')).sendKeys('Banque');
    await typeInto('credential-password', kPassword);
    await session.screenshot('form');
    await (await session.find('credential-submit')).click();
    await driver.wait(until.stalenessOf(form), kWaitMs);
    const [stored] = await session.call('vault_get_credentials', { projectId: null });

    const fetched = await driver.executeAsyncScript(
      `const [id, done] = arguments;
       window.__BRIMEL__.invoke('vault_get_password', { id }).then(
         (password) => done({ length: password.length, digest: (${kDigestSource})(password) }),
         (e) => done({ error: String(e) }));`,
      stored.id,
    );
    assert.deepEqual(fetched, { length: kPassword.length, digest: digest(kPassword) });

    await (await session.find('vault-tab-snippets')).click();
    await session.call('vault_lock');
    await session.screenshot('locked');
    // Answers still on their way to the page are delivered by then.
    await sleep(1000);

    const label = (hit) => (hit.text === kMaster ? 'master password' : 'credential password');
    for (const pid of helperProcesses(session.sandbox, 'WebKitWebProcess')) {
      const hits = findInMemory(pid, [kMaster, kPassword]);
      const count = (text) => hits.filter((h) => h.text === text).length;
      console.log(`[vault-memory] web process ${pid}: master password ${count(kMaster)}, credential password ${count(kPassword)}`);
      for (const hit of hits) console.log(`[vault-memory]   ${describeHit(hit, label(hit))}`);
    }

    // The web engine keeps copies of its own in the main process, which the program cannot reach:
    // the script message as it came over (the IPC buffer and the string made of it for the
    // handler) and the answer's text (the string made of it and its IPC buffer). Those lie in the
    // engine's own allocator's pages; they are logged. What the program's own code wrote into lies
    // in malloc's memory, on the stacks or in the program's data, and must hold nothing.
    const hits = findInMemory(session.pid, [kMaster, kPassword]);
    const ours = new Set(mallocOrStackMappings(session.pid, fs.realpathSync(programPath)).map((m) => m.start));
    const isOurs = (hit) => ours.has(hit.mapping.start);
    const elsewhere = hits.filter((h) => !isOurs(h));
    console.log(`[vault-memory] main process, web engine's own pages: ${elsewhere.length}`);
    for (const hit of elsewhere) console.log(`[vault-memory]   ${describeHit(hit, label(hit))}`);
    const left = hits.filter(isOurs).map((h) => describeHit(h, label(h)));
    assert.deepEqual(left, [], 'the program\'s own memory still holds a password');
  });
});

// A process of the same user reads another's memory when that one is dumpable and holds no
// capability it lacks. The tests run as root: the program and the reader both run without any.
const kNoPrivileges = ['--bounding-set', '-all', '--inh-caps', '-all', '--ambient-caps', '-all', '--'];
const kReader = `const fs = require('node:fs');
const [pid, at] = process.argv.slice(1);
try {
  const fd = fs.openSync('/proc/' + pid + '/mem', 'r');
  console.log(fs.readSync(fd, Buffer.alloc(16), 0, 16, BigInt(at)) === 16 ? 'read' : 'short read');
} catch (e) {
  console.log(e.code);
}`;

// What the unprivileged reader got from the first readable mapping of `pid`: 'read' or the error code.
async function unprivilegedRead(pid) {
  const mapping = mappingsOf(pid).find((m) => m.perms[0] === 'r' && m.name !== '[vvar]' && m.name !== '[vsyscall]');
  const r = await runTool('setpriv', [...kNoPrivileges, process.execPath, '-e', kReader, String(pid), String(mapping.start)]);
  assert.equal(r.code, 0, r.stderr);
  return r.stdout.trim();
}

describe('the web process as it runs outside test mode', kTestTimeout, () => {
  let folder;
  let session;

  before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'brimel-unprivileged-'));
    const program = path.join(folder, 'brimel-unprivileged');
    fs.writeFileSync(program, `#!/bin/sh\nexec setpriv ${kNoPrivileges.join(' ')} '${programPath}' "$@"\n`, { mode: 0o755 });
    session = await startSession('vault-memory-undumpable', {
      program,
      env: { BRIMEL_TEST_UNDUMPABLE_WEB_PROCESS: '1' },
    });
  });
  after(async () => {
    await session?.quit();
    if (folder) fs.rmSync(folder, { recursive: true, force: true });
  });

  test('a same-user program cannot read the web process, from before the page loads', async () => {
    const [web] = helperProcesses(session.sandbox, 'WebKitWebProcess');
    assert.ok(web, 'no web process');
    // The reader would read a dumpable process: test mode keeps the main one so.
    assert.equal(await unprivilegedRead(session.pid), 'read');
    assert.equal(await unprivilegedRead(web), 'EACCES');
  });
});
