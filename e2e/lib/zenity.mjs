// Windows of another program for the tests: zenity dialogs, whose process is named in
// _NET_WM_PID. `zenity --entry` prints its field's text when Return ends it.

import { spawn } from 'node:child_process';

import { searchWindows, waitFor, waitForMapState, xdotool } from './session.mjs';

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
