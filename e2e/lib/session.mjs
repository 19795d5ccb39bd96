// What the end-to-end tests share: the real program started in folders of its own (through
// WebKitWebDriver, or directly), calls of the page's bridge, recorded page events, and probes of
// the X display (xdotool, xprop, xwininfo) for what only the window system can tell.
//
// e2e/run.sh sets the environment this module reads: BRIMEL_WEBDRIVER_URL (the running driver),
// BRIMEL_E2E_OUTPUT (screenshots and program logs) and BRIMEL_BUILD_DIR.

import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Builder, By, until } from 'selenium-webdriver';

export const repoRoot = path.resolve(fileURLToPath(new URL('../..', import.meta.url)));
export const buildDir = path.resolve(process.env.BRIMEL_BUILD_DIR ?? path.join(repoRoot, 'build'));
export const programPath = path.join(buildDir, 'brimel');
export const outputDir = path.resolve(process.env.BRIMEL_E2E_OUTPUT ?? path.join(buildDir, 'e2e-output'));
export const distDir = path.join(repoRoot, 'dist');

// Generous: these bound waits for answers and events, they do not measure anything.
export const kWaitMs = 60000;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The locator of the element with `data-testid="<id>"`.
export const byTestId = (id) => By.css(`[data-testid="${id}"]`);

// `promise`, or an Error naming `what` when it has not settled within `timeout`.
export async function within(promise, what, timeout = kWaitMs) {
  let timer;
  const expired = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), timeout);
  });
  try {
    return await Promise.race([promise, expired]);
  } finally {
    clearTimeout(timer);
  }
}

// Polls `probe` until it answers a truthy value, which it returns, or `timeout` runs out: then it
// throws, naming `what` and the probe's last error.
export async function waitFor(probe, { timeout = kWaitMs, interval = 100, what = 'a condition' } = {}) {
  const deadline = Date.now() + timeout;
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (e) {
      lastError = e;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
    }
    await sleep(interval);
  }
}

// Clicks `element` once the animations that move it (its own and its ancestors', such as a menu's
// opening slide) are over: a click aimed at a moving item lands on whatever slid under it, and a
// busy machine draws those frames late.
export async function clickSettled(driver, element) {
  await driver.executeAsyncScript(
    `const [element, done] = arguments;
     const moving = document.getAnimations().filter((a) => a.effect?.target?.contains(element));
     Promise.all(moving.map((a) => a.finished.catch(() => {}))).then(() => done());`,
    element,
  );
  await element.click();
}

// Runs a tool to its end: { code, stdout, stderr }.
export function runTool(file, args, { input } = {}) {
  return new Promise((resolve) => {
    const child = execFile(file, args, { encoding: 'utf8', timeout: kWaitMs }, (error, stdout, stderr) => {
      const code = error ? (typeof error.code === 'number' ? error.code : -1) : 0;
      resolve({ code, stdout, stderr });
    });
    if (input !== undefined) child.stdin.end(input);
  });
}

async function tool(file, args) {
  const r = await runTool(file, args);
  if (r.code !== 0) throw new Error(`${file} ${args.join(' ')} failed (${r.code}): ${r.stderr.trim()}`);
  return r.stdout;
}

export function processAlive(pid) {
  try {
    process.kill(pid, 0);
    // A zombie still answers the signal test; its state letter tells.
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return !/^\d+ \(.*\) Z/.test(stat);
  } catch {
    return false;
  }
}

// Processes whose environment carries `NAME=value`: the program's whole tree (its web and network
// processes outlive it for a moment, and are re-parented when it ends).
function processesWithEnv(name, value) {
  const wanted = Buffer.from(`${name}=${value}\0`);
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const environ = fs.readFileSync(`/proc/${entry}/environ`);
      if (environ.includes(wanted) && processAlive(Number(entry))) found.push(Number(entry));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

// Removes a folder some process may still be writing into: a few tries, as a cache being written
// makes a directory non-empty again between the removal of its files and its own.
function removeFolder(dir) {
  fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}

const shellQuote = (text) => `'${String(text).replaceAll("'", `'\\''`)}'`;

// ---------------------------------------------------------------------------------------------
// Sandbox: the folders one run of the program uses, a start script that puts it in them, and a
// recorder in place of the system's URL opener.

// `program`: the program file to start instead of the build's (a copy that an update may replace).
export function makeSandbox(name, { testMode = true, env = {}, program = programPath } = {}) {
  fs.mkdirSync(outputDir, { recursive: true });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `brimel-e2e-${name}-`));
  const home = path.join(dir, 'home');
  const dataHome = path.join(home, '.local', 'share');
  const configHome = path.join(home, '.config');
  const tmp = path.join(dir, 'tmp');
  const bin = path.join(dir, 'bin');
  for (const d of [dataHome, configHome, path.join(home, '.cache'), tmp, bin, path.join(dataHome, 'applications')]) {
    fs.mkdirSync(d, { recursive: true });
  }
  const openedFile = path.join(dir, 'opened.txt');
  const pidFile = path.join(dir, 'pid');
  const logFile = path.join(outputDir, `${name}.log`);

  // Whatever way the program hands an address to the desktop (xdg-open on PATH, $BROWSER, or the
  // default handler of the scheme through the desktop entries), it lands in this recorder.
  const opener = path.join(bin, 'xdg-open');
  fs.writeFileSync(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> ${shellQuote(openedFile)}\n`, { mode: 0o755 });
  const schemes = ['http', 'https', 'mailto', 'tel'];
  fs.writeFileSync(
    path.join(dataHome, 'applications', 'brimel-e2e-opener.desktop'),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=Recorded opener',
      `Exec=${opener} %u`,
      `MimeType=${schemes.map((s) => `x-scheme-handler/${s};`).join('')}`,
      'NoDisplay=true',
      '',
    ].join('\n'),
  );
  fs.writeFileSync(
    path.join(configHome, 'mimeapps.list'),
    ['[Default Applications]', ...schemes.map((s) => `x-scheme-handler/${s}=brimel-e2e-opener.desktop`), ''].join('\n'),
  );

  const vars = {
    HOME: home,
    XDG_DATA_HOME: dataHome,
    XDG_CONFIG_HOME: configHome,
    XDG_CACHE_HOME: path.join(home, '.cache'),
    TMPDIR: tmp,
    PATH: `${bin}:${process.env.PATH}`,
    BROWSER: opener,
    // The start-up update check would reach the update host.
    BRIMEL_DISABLE_UPDATER: '1',
    // The web process writes a shader cache into the sandbox's home while it lives.
    MESA_SHADER_CACHE_DISABLE: 'true',
    // Marks every process of this run's tree, so that removing the sandbox can wait for them all.
    BRIMEL_E2E_SANDBOX: dir,
    ...(testMode ? { BRIMEL_TEST_MODE: '1' } : {}),
    ...env,
  };
  const wrapper = path.join(dir, 'brimel.sh');
  const unset = testMode ? '' : 'unset BRIMEL_TEST_MODE\n';
  fs.writeFileSync(
    wrapper,
    '#!/bin/sh\n' +
      `echo $$ > ${shellQuote(pidFile)}\n` +
      unset +
      Object.entries(vars)
        .map(([k, v]) => `export ${k}=${shellQuote(v)}\n`)
        .join('') +
      `exec ${shellQuote(program)} "$@" >> ${shellQuote(logFile)} 2>&1\n`,
    { mode: 0o755 },
  );

  return {
    name,
    dir,
    home,
    tmp,
    dataHome,
    // Outside test mode the program keeps its database and secrets store here.
    appFolder: path.join(dataHome, 'com.pellovara.brimel'),
    wrapper,
    logFile,
    openedFile,
    pid() {
      const text = fs.existsSync(pidFile) ? fs.readFileSync(pidFile, 'utf8').trim() : '';
      return text ? Number(text) : undefined;
    },
    openedUrls() {
      return fs.existsSync(openedFile) ? fs.readFileSync(openedFile, 'utf8').split('\n').filter(Boolean) : [];
    },
    // The ids of the program's tree still alive.
    processes() {
      return processesWithEnv('BRIMEL_E2E_SANDBOX', dir);
    },
    // Waits for every process of the program's tree to end (killing what is left after the wait),
    // then removes the folders.
    async remove() {
      await waitFor(() => this.processes().length === 0, {
        what: `the processes of ${name} to end`,
      }).catch(async () => {
        for (const pid of this.processes()) process.kill(pid, 'SIGKILL');
        await waitFor(() => this.processes().length === 0, {
          what: `the killed processes of ${name} to go`,
        });
      });
      removeFolder(dir);
    },
  };
}

// ---------------------------------------------------------------------------------------------
// The program started directly, without WebDriver (as a user starts it).

// `prepare(sandbox)` runs before the start, to lay files in its folders.
export async function startProgram(name, { prepare, ...options } = {}) {
  const sandbox = makeSandbox(name, { testMode: false, ...options });
  if (prepare) await prepare(sandbox);
  const child = spawn(sandbox.wrapper, [], { stdio: 'ignore' });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    sandbox,
    pid: child.pid, // the start script execs the program, which keeps this id
    exited,
    // The program's standard output and error so far, as lines.
    logLines() {
      return fs.existsSync(sandbox.logFile) ? fs.readFileSync(sandbox.logFile, 'utf8').split('\n').filter(Boolean) : [];
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
      await sandbox.remove();
    },
  };
}

// ---------------------------------------------------------------------------------------------
// A WebDriver session on the program in test mode.

// The pages that Session.openPage and Session.goTo know: the item of the navigation column that
// opens each (its label, or the test id of a button without one) and the test id of an element
// that tells it is shown. The history needs no click: a load opens on it.
const kPages = {
  history: { shown: 'clip-list' },
  vault: { label: 'Coffre', shown: 'vault-page' },
  automations: { label: 'Automations', shown: 'automations-page' },
  // Its item carries a badge: the label is the text of one of its spans.
  projects: { label: 'Projets', shown: 'projects-page' },
  settings: { button: 'nav-settings', shown: 'settings-page' },
};

function pageOf(name) {
  const page = kPages[name];
  if (!page) throw new Error(`no page "${name}" (one of ${Object.keys(kPages).join(', ')})`);
  return page;
}

export class Session {
  constructor(driver, sandbox) {
    this.driver = driver;
    this.sandbox = sandbox;
  }

  get pid() {
    return this.sandbox.pid();
  }

  // Runs `window.__BRIMEL__.invoke(name, args)` in the page: { ok: true, value } or
  // { ok: false, error } with the rejection's text.
  invoke(name, args = {}) {
    return this.driver.executeScript(
      `const [name, args] = arguments;
       return window.__BRIMEL__.invoke(name, args).then(
         (value) => ({ ok: true, value: value === undefined ? null : value }),
         (e) => ({ ok: false, error: e instanceof Error ? e.message : String(e) }));`,
      name,
      args,
    );
  }

  // The answer of a command, or an Error with its text.
  async call(name, args = {}) {
    const r = await this.invoke(name, args);
    if (!r.ok) throw new Error(`${name} failed: ${r.error}`);
    return r.value;
  }

  // Waits for the element that `target` locates to be in the page and answers it: a string is a
  // test id, anything else a WebDriver locator (By.css, By.xpath...).
  find(target, { timeout = kWaitMs } = {}) {
    return this.driver.wait(until.elementLocated(typeof target === 'string' ? byTestId(target) : target), timeout);
  }

  // Loads the page anew, in the main window shown first unless `show` is false, so that it reads
  // the stores and the settings again (whether to greet the user among them); then opens `page`, a
  // key of kPages, which may be left out.
  async openPage(page, { show = true } = {}) {
    if (typeof page === 'object' && page !== null) return this.openPage(undefined, page);
    if (show) {
      const window = await this.mainWindow();
      await this.call('show_main_window');
      await waitForMapState(window, true);
    }
    await this.driver.navigate().refresh();
    await waitForPage(this.driver);
    if (page !== undefined) await this.goTo(page);
  }

  // Opens `page` (a key of kPages) through the navigation column of the loaded page.
  async goTo(page) {
    const { label, button, shown } = pageOf(page);
    if (label !== undefined) {
      const item = By.xpath(`//*[@data-testid="sidebar"]//nav//button[.//span[normalize-space()="${label}"]]`);
      await (await this.find(item)).click();
    } else if (button !== undefined) {
      await (await this.find(button)).click();
    }
    await this.find(shown);
  }

  // Starts recording the payloads of one event in the page (once per event name).
  async listen(event) {
    await this.driver.executeScript(
      `const [name] = arguments;
       const store = (window.__e2eEvents ||= {});
       if (store[name]) return true;
       store[name] = [];
       return window.__BRIMEL__.listen(name, (e) => store[name].push(e.payload)).then(() => true);`,
      event,
    );
  }

  // The payloads recorded so far.
  events(event) {
    return this.driver.executeScript(
      'const [name] = arguments; return ((window.__e2eEvents || {})[name] || []).slice();',
      event,
    );
  }

  async waitForEvents(event, count = 1) {
    return waitFor(
      async () => {
        const list = await this.events(event);
        return list.length >= count ? list : null;
      },
      { what: `${count} ${event} event(s) in the page` },
    );
  }

  // The program's top-level window titled "Brimel".
  mainWindow() {
    return mainWindowOf(this.pid);
  }

  async screenshot(label) {
    fs.mkdirSync(outputDir, { recursive: true });
    const file = path.join(outputDir, `${this.sandbox.name}-${label}.png`);
    // A hidden window never paints: the screenshot would wait for ever. Two frames first, so that
    // what the page has just rendered is on the screen.
    await within(
      this.driver.executeAsyncScript(
        'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(done));',
      ),
      'two frames of the page',
    );
    const png = await within(this.driver.takeScreenshot(), 'a screenshot');
    fs.writeFileSync(file, Buffer.from(png, 'base64'));
    return file;
  }

  // Ends the session (which ends the program), waits for the program to be gone and removes its
  // folders, unless `keepSandbox` keeps them for another start (see startSession).
  async quit({ keepSandbox = false } = {}) {
    const pid = this.pid;
    try {
      await within(this.driver.quit(), 'the WebDriver session to end');
    } finally {
      if (pid) {
        await waitFor(() => !processAlive(pid), { what: `the program (pid ${pid}) to end with its session` }).catch(
          (e) => {
            process.kill(pid, 'SIGKILL');
            throw e;
          },
        );
      }
      if (keepSandbox) {
        await waitFor(() => this.sandbox.processes().length === 0, { what: `the processes of ${this.sandbox.name} to end` });
      } else {
        await this.sandbox.remove();
      }
    }
  }
}

// The driver, whose answers that tell of a lost session also say what became of the program: a
// crash writes its stack to the program's log, and a run on another machine leaves no more than
// its output.
function explainingLostSession(driver, sandbox) {
  const explain = (error) => {
    if (error?.name !== 'NoSuchSessionError') return error;
    const pid = sandbox.pid();
    const fate = pid && processAlive(pid) ? `still runs (pid ${pid})` : `has ended (pid ${pid})`;
    const log = fs.existsSync(sandbox.logFile) ? fs.readFileSync(sandbox.logFile, 'utf8') : '';
    const tail = log.split('\n').slice(-40).join('\n');
    error.message += `\nThe program ${fate}. The end of its log (${sandbox.logFile}):\n${tail}`;
    return error;
  };
  return new Proxy(driver, {
    get(target, name) {
      const value = Reflect.get(target, name);
      if (typeof value !== 'function') return value;
      return (...args) => {
        const result = value.apply(target, args);
        // The element promises keep their own methods: only plain answers are wrapped.
        if (!(result instanceof Promise)) return result;
        return result.catch((error) => {
          throw explain(error);
        });
      };
    },
  });
}

// The database file of a session in test mode.
export function sessionDatabaseFile(session) {
  return path.join(session.sandbox.tmp, 'brimel-e2e', 'brimel.db');
}

// Starts the program in test mode through the running WebKitWebDriver and waits for its page.
// `sandbox`: the folders of an earlier session (ended with keepSandbox), for a restart.
// `skipOnboarding`: stores that the onboarding was seen; the page reads that when it loads, so the
// next load (openPage) comes without it.
export async function startSession(name, { sandbox: earlier, skipOnboarding = false, ...options } = {}) {
  const url = process.env.BRIMEL_WEBDRIVER_URL;
  if (!url) throw new Error('BRIMEL_WEBDRIVER_URL is not set: run the tests through e2e/run.sh');
  const sandbox = earlier ?? makeSandbox(name, { testMode: true, ...options });
  let driver;
  try {
    // The driver waits for ever for a program that never connects (one that failed to start).
    driver = await within(
      new Builder()
        .usingServer(url)
        .withCapabilities({
          browserName: 'brimel',
          'webkitgtk:browserOptions': { binary: sandbox.wrapper, args: [] },
        })
        .build(),
      `a WebDriver session on ${programPath} (its log: ${sandbox.logFile})`,
      60000,
    );
  } catch (e) {
    const pid = sandbox.pid();
    if (pid && processAlive(pid)) process.kill(pid, 'SIGKILL');
    await sandbox.remove();
    throw e;
  }
  const session = new Session(explainingLostSession(driver, sandbox), sandbox);
  try {
    await waitForPage(session.driver);
    if (skipOnboarding) await session.call('set_setting', { key: 'onboarding_done', value: 'true' });
  } catch (e) {
    await session.quit().catch(() => {});
    throw e;
  }
  return session;
}

// The page is up when the bridge exists and the script has rendered into #root.
export async function waitForPage(driver) {
  await waitFor(
    () =>
      driver.executeScript(
        `const root = document.getElementById('root');
         return document.readyState === 'complete' && typeof window.__BRIMEL__ === 'object' &&
           root !== null && root.childElementCount > 0;`,
      ),
    { what: 'the page to render' },
  );
}

// ---------------------------------------------------------------------------------------------
// X display probes.

export async function xdotool(...args) {
  return tool('xdotool', args.map(String));
}

// Window ids (decimal) that `xdotool search` finds; none is no error.
export async function searchWindows(...args) {
  const r = await runTool('xdotool', ['search', ...args.map(String)]);
  return r.stdout.split('\n').filter(Boolean).map(Number);
}

// The program's window titled exactly "Brimel", mapped or not, or null when it has none (yet).
export async function findMainWindow(pid) {
  // xdotool matches names without regard to case, and GTK gives the program's name to more
  // windows than `main`: its hidden group leader (the leader of itself), the tray icon (embedded
  // in the tray, with XEmbed info) and pop-ups such as the tray's tooltip (outside the window
  // manager's care).
  for (const id of await searchWindows('--all', '--pid', pid, '--name', '^Brimel$')) {
    const props = await xprop(id, 'WM_NAME', 'WM_CLIENT_LEADER', '_XEMBED_INFO');
    if (!/^WM_NAME\([A-Z_0-9]+\) = "Brimel"$/m.test(props)) continue;
    const leader = /WM_CLIENT_LEADER\(WINDOW\): window id # (0x[0-9a-f]+)/.exec(props);
    if (leader && Number(leader[1]) === id) continue;
    if (/_XEMBED_INFO\(/.test(props)) continue;
    if (await isOverrideRedirect(id)) continue;
    return id;
  }
  return null;
}

async function isOverrideRedirect(id) {
  const info = await runTool('xwininfo', ['-id', String(id)]);
  return /Override Redirect State:\s+yes/.test(info.stdout);
}

// The same, waiting for the window to exist.
export async function mainWindowOf(pid) {
  return waitFor(() => findMainWindow(pid), { what: `the window "Brimel" of pid ${pid}` });
}

export async function xprop(id, ...props) {
  const r = await runTool('xprop', ['-id', String(id), ...props]);
  return r.stdout;
}

// "IsViewable", "IsUnMapped" or "IsUnviewable".
export async function mapState(id) {
  const text = await tool('xwininfo', ['-id', String(id)]);
  return /Map State:\s+(\S+)/.exec(text)[1];
}

export async function isShown(id) {
  return (await mapState(id)) === 'IsViewable';
}

export async function waitForMapState(id, shown) {
  return waitFor(async () => (await isShown(id)) === shown, {
    what: `window ${id} to be ${shown ? 'shown' : 'hidden'}`,
  });
}

// The client area's size and place on the screen.
export async function geometry(id) {
  const text = await tool('xwininfo', ['-id', String(id)]);
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(text)[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') };
}

// The atoms of _NET_WM_STATE.
export async function netWmState(id) {
  const text = await xprop(id, '_NET_WM_STATE');
  const m = /=\s*(.*)$/m.exec(text);
  return m ? m[1].split(',').map((s) => s.trim()).filter(Boolean) : [];
}

// { minWidth, minHeight } from WM_NORMAL_HINTS, or nulls.
export async function minimumSize(id) {
  const m = /program specified minimum size:\s*(\d+) by (\d+)/.exec(await xprop(id, 'WM_NORMAL_HINTS'));
  return m ? { minWidth: Number(m[1]), minHeight: Number(m[2]) } : { minWidth: null, minHeight: null };
}

// The sizes of the images in _NET_WM_ICON ("16x16", "32x32", …); empty when the window has none.
export async function iconSizes(id) {
  const text = await xprop(id, '-notype', '32c', '_NET_WM_ICON');
  const m = /_NET_WM_ICON\s*=\s*(.*)/.exec(text);
  if (!m) return [];
  const values = m[1].split(',').map((s) => Number(s.trim()));
  const sizes = [];
  for (let i = 0; i + 1 < values.length; ) {
    const [w, h] = [values[i], values[i + 1]];
    if (!(w > 0 && h > 0)) break;
    sizes.push(`${w}x${h}`);
    i += 2 + w * h;
  }
  return sizes;
}

// How many colours the shown window's picture holds (sampled): one while nothing is drawn in
// it, many once a page has drawn its text.
export async function windowColours(id) {
  const script = fileURLToPath(new URL('./window_colours.py', import.meta.url));
  return Number(await tool('python3', [script, String(id)]));
}

// Asks the window to close as its close button would: activate it and press Alt+F4, which openbox
// turns into a close request.
export async function requestClose(id) {
  await xdotool('windowactivate', '--sync', id);
  await xdotool('key', '--clearmodifiers', 'alt+F4');
}

// ---------------------------------------------------------------------------------------------
// The tray: trayer's panel, where GtkStatusIcon embeds a window of the program (XEmbed). trayer
// keeps the place of an icon whose program was killed, and the icon of a program that has just
// ended may still be there for a moment: a program's icon is the embedded window of its own pid,
// never whatever the panel holds.

// The search can come back empty while windows of a program that just ended are being destroyed:
// look again before giving up.
async function trayPanel() {
  return waitFor(async () => (await searchWindows('--classname', '^panel$'))[0], {
    what: "trayer's panel (run the tests through e2e/run.sh)",
  });
}

// The window's parent, or null for the root (and for a window gone meanwhile).
async function parentOf(id) {
  const r = await runTool('xwininfo', ['-tree', '-id', String(id)]);
  const parent = /Parent window id: (0x[0-9a-f]+)/.exec(r.stdout);
  const root = /Root window id: (0x[0-9a-f]+)/.exec(r.stdout);
  return parent && parent[1] !== root?.[1] ? Number(parent[1]) : null;
}

async function isInside(id, ancestor) {
  for (let at = await parentOf(id); at !== null; at = await parentOf(at)) {
    if (at === ancestor) return true;
  }
  return false;
}

// An icon is drawn at the panel's height, 32 pixels; a smaller window is one not laid out yet.
const kMinIconSize = 16;

// The shown icon window of the program `pid` in the tray, or null.
async function findTrayIcon(pid) {
  const panel = await trayPanel();
  for (const id of await searchWindows('--all', '--pid', pid)) {
    if (!/_XEMBED_INFO\(/.test(await xprop(id, '_XEMBED_INFO'))) continue;
    if (!(await isShown(id).catch(() => false))) continue;
    if (await isInside(id, panel)) return id;
  }
  return null;
}

// The centre of the icon of the program `pid`, once it is embedded and the panel has made room for
// it (the panel grows from its right end, so the icon moves while it does): the same place twice
// in a row.
export async function trayIconCentre(pid) {
  let last;
  return waitFor(
    async () => {
      const id = await findTrayIcon(pid);
      if (id === null) return (last = null);
      const g = await geometry(id);
      const place = { x: g.x + Math.floor(g.width / 2), y: g.y + Math.floor(g.height / 2), width: g.width };
      const settled =
        g.width >= kMinIconSize && g.height >= kMinIconSize && JSON.stringify(last) === JSON.stringify(place);
      last = place;
      return settled ? place : null;
    },
    { what: `the tray icon of pid ${pid}` },
  );
}

// Clicks the tray icon of the program `pid`; `repeat` 2 makes a double click. Two single clicks in
// a row land 16 pixels apart, more than GTK's double-click distance, so that they never count as a
// double click however quickly they follow each other.
let clickSide = 1;
export async function clickTrayIcon(pid, { button = 1, repeat = 1 } = {}) {
  const { x, y } = await trayIconCentre(pid);
  clickSide = -clickSide;
  await xdotool('mousemove', repeat > 1 ? x : x + 8 * clickSide, y);
  const click = ['click'];
  if (repeat > 1) click.push('--repeat', repeat, '--delay', 100);
  await xdotool(...click, button);
}

// The program's shown pop-up menu, or null.
export async function findMenu(pid) {
  for (const id of await searchWindows('--onlyvisible', '--pid', pid, '--name', '.*')) {
    if (/_NET_WM_WINDOW_TYPE_(POPUP_|DROPDOWN_)?MENU/.test(await xprop(id, '_NET_WM_WINDOW_TYPE'))) return id;
  }
  return null;
}

// Opens the tray menu of the program `pid` with the right button and chooses its item `position`
// (1 = first; the separator does not count, since keyboard navigation skips it).
export async function chooseTrayMenuItem(pid, position) {
  await clickTrayIcon(pid, { button: 3 });
  // The menu holds the keyboard from the moment it is shown.
  const menu = await waitFor(() => findMenu(pid), { what: 'the tray menu' });
  await xdotool('key', ...Array.from({ length: position }, () => 'Down'), 'Return');
  await waitFor(async () => !(await isShown(menu).catch(() => false)), { what: 'the tray menu to close' });
}

// ---------------------------------------------------------------------------------------------
// The clipboard as another program fills it: xclip keeps the selection while it runs.

export function copyWithXclip(text) {
  const child = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-i'], { stdio: ['pipe', 'ignore', 'ignore'] });
  child.stdin.end(text);
  return {
    stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    },
  };
}

// Keeps the PNG file on the clipboard. xclip tells each transfer it has served (TARGETS queries
// aside) by the line it writes while it waits for the next one.
export function copyImageWithXclip(file) {
  const child = spawn('xclip', ['-verbose', '-quiet', '-selection', 'clipboard', '-t', 'image/png', '-i', file], {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  child.stderr.on('data', (chunk) => {
    log += chunk;
  });
  return {
    served: () => Math.max(0, (log.match(/Waiting for selection request number/g) ?? []).length - 1),
    stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    },
  };
}

// Starts one of the X helpers beside this file (python3) with `args` and waits for it to print
// `ready`: { lines(), write(text), stop() }, `lines()` the whole lines it has printed, `write`
// sending text to its input, `stop()` sending it `signal` and waiting for its end (its windows go
// with it).
async function startXHelper(script, ready, what, { signal = 'SIGKILL', args = [] } = {}) {
  const child = spawn('python3', [fileURLToPath(new URL(script, import.meta.url)), ...args], {
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  let out = '';
  let errors = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => (out += chunk));
  child.stderr.on('data', (chunk) => (errors += chunk));
  // A line is printed at once, but may reach us in pieces.
  const lines = () => out.split('\n').slice(0, -1).filter(Boolean);
  const kill = () => {
    if (child.exitCode === null && child.signalCode === null) child.kill(signal);
  };
  try {
    await waitFor(() => lines().includes(ready) || child.exitCode !== null, { what });
    if (!lines().includes(ready)) throw new Error(`${what} did not start: ${errors.trim()}`);
  } catch (e) {
    kill();
    throw e;
  }
  return {
    lines,
    write: (text) => child.stdin.write(text),
    async stop() {
      kill();
      await exited;
    },
  };
}

// Presses key combinations ("ctrl+shift+space") through one XTest client kept open: `press(keys)`
// answers the wall-clock time (ms) at which the X server had the press, without a tool's start in it.
export async function startKeyPresser() {
  const helper = await startXHelper('./key_presser.py', 'ready', 'the key presser');
  return {
    async press(keys) {
      const before = helper.lines().length;
      helper.write(`${keys}\n`);
      const [line] = await waitFor(() => (helper.lines().length > before ? helper.lines().slice(before) : null), {
        what: `the press of ${keys}`,
      });
      return Number(line.split(' ')[1]);
    },
    stop: () => helper.stop(),
  };
}

// Takes the clipboard and never answers for it, as a hung program would: a read waits on it until
// the reader gives up. `requests()` lists the targets it was asked for and left unanswered;
// `stop()` kills it, and as its window goes with it the clipboard has no owner any more.
export async function holdClipboardSilently() {
  return clipboardOwner(await startXHelper('./silent_clipboard_owner.py', 'owner', 'the silent clipboard owner'));
}

// Offers `text` on the clipboard as a password manager does, marked with the target
// x-kde-passwordManagerHint = "secret", until `stop()`; `requests()` lists the targets it answered.
export function offerMarkedPassword(text) {
  return offerTargets({ UTF8_STRING: text, 'text/plain;charset=utf-8': text, 'x-kde-passwordManagerHint': 'secret' });
}

// Offers each target of `targets` ({ name: text }) on the clipboard, TARGETS listing them, and
// refuses any other, until `stop()`; `requests()` lists the targets it was asked for.
export async function offerTargets(targets) {
  const args = Object.entries(targets).flat();
  return clipboardOwner(await startXHelper('./offering_clipboard_owner.py', 'owner', 'the clipboard owner', { args }));
}

function clipboardOwner(helper) {
  return {
    requests: () => helper.lines().filter((l) => l.startsWith('request ')).map((l) => l.slice('request '.length)),
    stop: helper.stop,
  };
}

// An icon of another program in the tray until `stop()`, beside the icon of the program under test.
export function showForeignTrayIcon() {
  return startXHelper('./foreign_tray_icon.py', 'docked', "another program's tray icon");
}

// Serves the desktop's notification service on the session bus in place of a notification
// daemon: `notices()` lists what the program was sent to show ({ summary, body }), in order.
export async function startNotificationServer() {
  const helper = await startXHelper('./notification_server.py', 'ready', 'the notification service', { signal: 'SIGTERM' });
  return {
    notices: () =>
      helper
        .lines()
        .filter((l) => l.startsWith('{'))
        .map((l) => JSON.parse(l)),
    stop: helper.stop,
  };
}

// ---------------------------------------------------------------------------------------------
// One more start of the program in a sandbox's folders, beside or after the one its start script
// made (a second double click, a start after a crash): the same environment, the output in a log
// of its own named after `label`, and the sandbox's pid file left to the start script's program.
export function startInSandbox(sandbox, label) {
  const logFile = path.join(outputDir, `${sandbox.name}-${label}.log`);
  const script = fs
    .readFileSync(sandbox.wrapper, 'utf8')
    .split('\n')
    .filter((line) => !line.startsWith('echo $$ > '))
    .join('\n')
    .replaceAll(shellQuote(sandbox.logFile), shellQuote(logFile));
  const starter = path.join(sandbox.dir, `${label}.sh`);
  fs.writeFileSync(starter, script, { mode: 0o755 });
  const child = spawn(starter, [], { stdio: 'ignore' });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    pid: child.pid, // the start script execs the program, which keeps this id
    exited,
    logLines() {
      return fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8').split('\n').filter(Boolean) : [];
    },
    // Sends `signal` unless the program has ended, and waits for its end.
    async stop(signal = 'SIGTERM') {
      if (child.exitCode === null && child.signalCode === null) child.kill(signal);
      return exited;
    },
  };
}
