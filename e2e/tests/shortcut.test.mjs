// The quick-paste shortcut and start at log-on from outside: key presses made on the X display
// (xdotool) reach the program's grab, Caps Lock and Num Lock do not get in the way, a new
// accelerator replaces the old one and is saved in ~/.brimel/config.json, a refused one leaves no
// shortcut, the autostart entry comes and goes, and a saved accelerator that does not parse only
// costs a line at start.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';

import {
  chooseTrayMenuItem,
  findMainWindow,
  isShown,
  makeSandbox,
  processAlive,
  programPath,
  runTool,
  startProgram,
  startSession,
  trayIconCentre,
  waitFor,
  waitForMapState,
  within,
  xdotool,
} from '../lib/session.mjs';

const kTestTimeout = { timeout: 180000 };
const kMenuQuit = 3;
const kEntryName = 'com.pellovara.brimel.desktop';

const configFile = (sandbox) => path.join(sandbox.home, '.brimel', 'config.json');

// The lock keys' state as the X server keeps it: { caps: bool, num: bool }.
async function locks() {
  const r = await runTool('xset', ['q']);
  assert.equal(r.code, 0, r.stderr);
  const on = (name) => new RegExp(`${name}:\\s+on`).test(r.stdout);
  return { caps: on('Caps Lock'), num: on('Num Lock') };
}

async function setLocks(wanted) {
  const now = await locks();
  if (now.caps !== wanted.caps) await xdotool('key', 'Caps_Lock');
  if (now.num !== wanted.num) await xdotool('key', 'Num_Lock');
  assert.deepEqual(await locks(), wanted);
}

describe('the global shortcut in the running program', kTestTimeout, () => {
  let session;
  let window;

  before(async () => {
    session = await startSession('shortcut');
    window = await session.mainWindow();
    await session.listen('quick-paste-activated');
  });
  beforeEach(async () => {
    await setLocks({ caps: false, num: false });
  });
  after(async () => {
    await setLocks({ caps: false, num: false }).catch(() => {});
    await session?.quit();
  });

  const count = async () => (await session.events('quick-paste-activated')).length;

  async function hide() {
    assert.equal(await session.call('plugin:window|hide', { label: 'main' }), null);
    await waitForMapState(window, false);
  }

  // Presses each combination in `ignored`, then `pressed`: exactly one event (that of `pressed`)
  // arrives. The X server hands grabbed keys over in order, so an event of an ignored
  // combination would have come before it.
  async function pressExpectingOne(pressed, ignored = []) {
    const already = await count();
    for (const keys of ignored) await xdotool('key', keys);
    await xdotool('key', pressed);
    const events = await session.waitForEvents('quick-paste-activated', already + 1);
    await waitForMapState(window, true);
    // A command answered after the press: any further event would be there by now.
    await session.call('get_app_version');
    assert.deepEqual(events.slice(already), [null]);
    assert.equal(await count(), already + 1, `only ${pressed} sent quick-paste-activated`);
  }

  test('Control+Shift+Space shows the hidden window and sends quick-paste-activated once', async () => {
    await hide();
    await pressExpectingOne('ctrl+shift+space');
  });

  test('the shortcut works whatever the lock keys', async () => {
    for (const wanted of [
      { caps: false, num: true },
      { caps: true, num: false },
      { caps: true, num: true },
    ]) {
      await setLocks(wanted);
      await hide();
      await pressExpectingOne('ctrl+shift+space');
    }
  });

  test('another modifier set or another key is not the shortcut', async () => {
    await hide();
    await pressExpectingOne('ctrl+shift+space', ['ctrl+space', 'ctrl+alt+shift+space', 'ctrl+shift+k']);
  });

  test('set_global_shortcut "Control+Alt+K" replaces the old shortcut and saves it', async () => {
    assert.equal(await session.call('get_global_shortcut'), 'Control+Shift+Space');
    assert.equal(fs.existsSync(path.join(session.sandbox.home, '.brimel')), false, 'nothing saved yet');

    assert.equal(await session.call('set_global_shortcut', { shortcut: 'Control+Alt+K' }), null);
    assert.equal(fs.readFileSync(configFile(session.sandbox), 'utf8'), '{"shortcut":"Control+Alt+K"}');
    assert.equal(await session.call('get_global_shortcut'), 'Control+Alt+K');

    await hide();
    await pressExpectingOne('ctrl+alt+k', ['ctrl+shift+space']);
    await setLocks({ caps: false, num: true });
    await hide();
    await pressExpectingOne('ctrl+alt+k', ['ctrl+shift+space']);
  });

  test('a text that does not parse is refused and leaves no shortcut at all', async () => {
    const r = await session.invoke('set_global_shortcut', { shortcut: 'Control+Nope' });
    assert.equal(r.ok, false);
    assert.equal(r.error, 'unknown key "Nope" in the shortcut "Control+Nope"');
    assert.equal(fs.readFileSync(configFile(session.sandbox), 'utf8'), '{"shortcut":"Control+Alt+K"}');
    assert.equal(await session.call('get_global_shortcut'), 'Control+Alt+K');

    // Neither the saved nor the default combination answers any more; a shortcut set afterwards
    // does, and its event is the only one.
    await hide();
    await xdotool('key', 'ctrl+alt+k');
    await xdotool('key', 'ctrl+shift+space');
    assert.equal(await session.call('set_global_shortcut', { shortcut: 'Super+F9' }), null);
    await pressExpectingOne('super+F9', ['ctrl+alt+k', 'ctrl+shift+space']);
    assert.equal(fs.readFileSync(configFile(session.sandbox), 'utf8'), '{"shortcut":"Super+F9"}');
  });

  test('a combination the window manager holds is refused as taken, and leaves no shortcut', async () => {
    // openbox binds Control+Alt+Left to a desktop switch.
    const r = await session.invoke('set_global_shortcut', { shortcut: 'Control+Alt+Left' });
    assert.equal(r.ok, false);
    assert.equal(r.error, 'the shortcut "Control+Alt+Left" is already taken by another program');
    assert.equal(fs.readFileSync(configFile(session.sandbox), 'utf8'), '{"shortcut":"Super+F9"}');

    await hide();
    assert.equal(await session.call('set_global_shortcut', { shortcut: 'Control+Alt+J' }), null);
    await pressExpectingOne('ctrl+alt+j', ['super+F9']);
  });

  test('set_autostart writes and removes the entry, and get_autostart follows', async () => {
    const entry = path.join(session.sandbox.home, '.config', 'autostart', kEntryName);
    assert.equal(await session.call('get_autostart'), false);

    assert.equal(await session.call('set_autostart', { enabled: true }), null);
    const text = fs.readFileSync(entry, 'utf8');
    const exec = /^Exec=(.*)$/m.exec(text)?.[1];
    assert.equal(exec, `"${fs.realpathSync(programPath)}" --autostarted`);
    assert.match(text, /^\[Desktop Entry\]\n/);
    assert.match(text, /^Type=Application$/m);
    assert.equal(await session.call('get_autostart'), true);

    // Switched off by the desktop's session settings: no longer enabled.
    fs.writeFileSync(entry, `${text}Hidden=true\n`);
    assert.equal(await session.call('get_autostart'), false);
    assert.equal(await session.call('set_autostart', { enabled: true }), null);
    assert.equal(await session.call('get_autostart'), true);

    assert.equal(await session.call('set_autostart', { enabled: false }), null);
    assert.equal(fs.existsSync(entry), false);
    assert.equal(await session.call('get_autostart'), false);
    assert.equal(await session.call('set_autostart', { enabled: false }), null);
  });
});

describe('the shortcut at start', kTestTimeout, () => {
  test('a saved empty accelerator writes the failure line and the program still runs', async () => {
    const program = await startProgram('shortcut-empty', {
      prepare: (sandbox) => {
        fs.mkdirSync(path.dirname(configFile(sandbox)), { recursive: true });
        fs.writeFileSync(configFile(sandbox), '{"shortcut":""}');
      },
    });
    try {
      await trayIconCentre(program.pid);
      assert.ok(processAlive(program.pid));
      const lines = program.logLines().filter((l) => l.startsWith('[shortcut]'));
      assert.deepEqual(lines, ['[shortcut] Failed to register : the shortcut is empty']);
      assert.equal(fs.readFileSync(configFile(program.sandbox), 'utf8'), '{"shortcut":""}');
      await chooseTrayMenuItem(program.pid, kMenuQuit);
      assert.deepEqual(await within(program.exited, 'the program to end'), { code: 0, signal: null });
    } finally {
      await program.stop();
    }
  });

  test('a start at log-on (--autostarted) registers the saved shortcut and keeps the window hidden', async () => {
    const sandbox = makeSandbox('shortcut-autostarted', { testMode: false });
    fs.mkdirSync(path.dirname(configFile(sandbox)), { recursive: true });
    fs.writeFileSync(configFile(sandbox), '{"shortcut":"Control+Alt+J"}');
    const child = spawn(sandbox.wrapper, ['--autostarted'], { stdio: 'ignore' });
    const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    try {
      await trayIconCentre(child.pid);
      const id = await findMainWindow(child.pid);
      assert.notEqual(id, null);
      assert.equal(await isShown(id), false);
      await xdotool('key', 'ctrl+alt+j');
      await waitForMapState(id, true);
      await chooseTrayMenuItem(child.pid, kMenuQuit);
      assert.deepEqual(await within(exited, 'the program to end'), { code: 0, signal: null });
      const log = fs.existsSync(sandbox.logFile) ? fs.readFileSync(sandbox.logFile, 'utf8') : '';
      assert.doesNotMatch(log, /\[shortcut\]/);
    } finally {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
      await sandbox.remove();
    }
  });
});
