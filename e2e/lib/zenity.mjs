// Windows of another program for the tests: zenity dialogs, whose process is named in
// _NET_WM_PID. `zenity --entry` prints its field's text when Return ends it.

import { spawn } from 'node:child_process';

import { searchWindows, waitFor, xdotool } from './session.mjs';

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
