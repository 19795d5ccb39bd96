// Windows of another program for the tests: zenity dialogs, whose process is named in
// _NET_WM_PID. `zenity --entry` prints its field's text when Return ends it.

import { spawn } from 'node:child_process';

import { runTool, searchWindows, waitFor, waitForMapState, within, xdotool } from './session.mjs';

// Starts `zenity --title=<title> ...args` and waits for its window; `exited` resolves to
// { code, stdout } when it ends.
export async function startZenity(title, args) {
  const child = spawn('zenity', [`--title=${title}`, ...args], { stdio: ['ignore', 'pipe', 'ignore'] });
  let stdout = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => (stdout += chunk));
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve({ code, stdout })));
  const window = await waitFor(async () => (await searchWindows('--onlyvisible', '--name', `^${title}$`))[0], {
    what: `the zenity window "${title}"`,
  });
  return {
    window,
    exited,
    async activate() {
      await xdotool('windowactivate', '--sync', window);
    },
    stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    },
  };
}

// A zenity text field in front of everything, for pastes to land in. `selection()` is what the
// field holds now, selected (which makes it the PRIMARY selection, read with xclip) and then left
// with the cursor at its end, so that a paste after it adds to the text instead of replacing it.
// `typed()` ends the field with Return and answers what it held; a paste still on its way then
// is lost, so wait for `selection()` first.
export async function startEntry(title) {
  const entry = await startZenity(title, ['--entry', '--text=paste here']);
  await entry.activate();
  return {
    ...entry,
    async selection() {
      await entry.activate();
      await xdotool('key', '--clearmodifiers', 'ctrl+a');
      const r = await runTool('xclip', ['-o', '-selection', 'primary']);
      await xdotool('key', '--clearmodifiers', 'End');
      return r.code === 0 ? r.stdout : '';
    },
    async typed() {
      await entry.activate();
      await xdotool('key', 'Return');
      const { code, stdout } = await within(entry.exited, `zenity "${title}" to end with its text`);
      if (code !== 0) throw new Error(`zenity "${title}" ended with ${code}`);
      return stdout.replace(/\n$/, '');
    },
  };
}

// What the field `entry` holds once a paste asked of the program now has landed in it, the
// clipboard holding `text`. A paste the page asked for when it hid its window comes before this
// one: the field holding `text` only once shows that there was none.
export async function textAfterOwnPaste(session, entry, text) {
  await entry.activate();
  if ((await session.call('simulate_paste')) !== null) throw new Error('simulate_paste answered something');
  await waitFor(async () => (await entry.selection()).includes(text), { what: 'the paste asked after the hiding' });
  return entry.typed();
}

// Copies through `copy()` (which answers something with `stop()`, as copyWithXclip does) while a
// zenity window is in front and the program's window `window` is hidden, and answers what `found()`
// gives once it gives something; then shows and activates the program's window again.
export async function copyInAnotherProgram(session, window, copy, found) {
  const other = await startZenity('brimel-e2e-copy-source', ['--info', '--text=another program']);
  await session.call('plugin:window|hide', { label: 'main' });
  await waitForMapState(window, false);
  await other.activate();
  const source = copy();
  try {
    return await waitFor(found, { what: 'the copy to become a clip' });
  } finally {
    source.stop();
    other.stop();
    await session.call('show_main_window');
    await waitForMapState(window, true);
    // Pointer moves reach only the active window.
    await xdotool('windowactivate', '--sync', window);
  }
}
