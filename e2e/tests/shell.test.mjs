// The desktop shell from outside: the window "Brimel" and its properties on the X display, the tray
// icon and its menu, start-up and its failure lines, the page's bridge (commands, errors, events,
// the shell's own operations and their access check), the link opener, and the page served from
// inside the program.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';

import {
  chooseTrayMenuItem,
  clickTrayIcon,
  distDir,
  findMainWindow,
  geometry,
  iconSizes,
  isShown,
  mainWindowOf,
  minimumSize,
  netWmState,
  processAlive,
  requestClose,
  runTool,
  showForeignTrayIcon,
  sleep,
  startProgram,
  startSession,
  trayIconCentre,
  waitFor,
  waitForMapState,
  windowColours,
  within,
} from '../lib/session.mjs';

// No suite may hang the run.
const kTestTimeout = { timeout: 180000 };

const kMenuOpen = 1;
const kMenuSettings = 2;
const kMenuQuit = 3;

async function assertMainWindowLooks(id) {
  const g = await geometry(id);
  assert.deepEqual({ width: g.width, height: g.height }, { width: 1200, height: 800 });
  assert.deepEqual(await minimumSize(id), { minWidth: 800, minHeight: 600 });
  assert.ok((await netWmState(id)).includes('_NET_WM_STATE_SKIP_TASKBAR'), 'no task-bar entry');
  assert.ok((await iconSizes(id)).includes('32x32'), 'the 32x32 window icon');
}

describe('the program started as a user starts it', kTestTimeout, () => {
  let program;
  let window;
  // The tray holds another program's icon too: the clicks must find the program's own.
  let foreignIcon;

  before(async () => {
    foreignIcon = await showForeignTrayIcon();
    program = await startProgram('plain-start');
  });
  after(async () => {
    await program?.stop();
    await foreignIcon?.stop();
  });

  test('its window "Brimel" exists but is not shown, and its tray icon appears', async () => {
    // The tray is built at the end of the setup step: once it is there, start-up has finished.
    await trayIconCentre(program.pid);
    const id = await findMainWindow(program.pid);
    assert.notEqual(id, null, 'the window exists (unmapped) once start-up has finished');
    assert.equal(await isShown(id), false);
  });

  test('a left click on the tray icon shows the window at 1200x800 without a task-bar entry', async () => {
    await clickTrayIcon(program.pid);
    window = await mainWindowOf(program.pid);
    await waitForMapState(window, true);
    await assertMainWindowLooks(window);
  });

  test('closing the window hides it and the program stays', async () => {
    await requestClose(window);
    await waitForMapState(window, false);
    assert.ok(processAlive(program.pid));
  });

  test('left clicks toggle the window: hidden shows, shown hides', async () => {
    await clickTrayIcon(program.pid);
    await waitForMapState(window, true);
    await clickTrayIcon(program.pid);
    await waitForMapState(window, false);
  });

  test('"Ouvrir Brimel" in the tray menu shows the window', async () => {
    await chooseTrayMenuItem(program.pid, kMenuOpen);
    await waitForMapState(window, true);
  });

  // The secrets store opens behind the rest of start-up; its first save takes seconds. The
  // loopback server's line comes from the setup step meanwhile, before or after them.
  test('the setup step opened the secrets store, moved the secrets, made the extension secret and started the API', async () => {
    const secrets = ['[secrets] Migrated 0 secrets to stronghold', '[secrets] Generated new extension_secret in stronghold'];
    const server = ['[http-server] Listening on 127.0.0.1:47891'];
    const lines = await waitFor(
      () => {
        const found = program.logLines().filter((l) => l.startsWith('['));
        return found.length >= secrets.length + server.length ? found : null;
      },
      { what: 'the secrets and server lines' },
    );
    assert.deepEqual(lines.filter((l) => l.startsWith('[secrets]')), secrets);
    assert.deepEqual(lines.filter((l) => l.startsWith('[http-server]')), server);
    assert.equal(lines.length, secrets.length + server.length, lines.join('\n'));
  });

  test('"Quitter" in the tray menu ends the program with exit code 0', async () => {
    await chooseTrayMenuItem(program.pid, kMenuQuit);
    assert.deepEqual(await within(program.exited, 'the program to end'), { code: 0, signal: null });
    assert.ok(!program.logLines().some((l) => l.startsWith('[app]')), 'nothing was left running');
  });
});

// The page's processes: those of the program whose command line names WebKit's web process.
function webProcessesOf(pid) {
  return fs
    .readdirSync('/proc')
    .filter((p) => /^\d+$/.test(p))
    .filter((p) => {
      try {
        const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
        const parent = stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1];
        return parent === String(pid) && fs.readFileSync(`/proc/${p}/cmdline`, 'utf8').includes('WebKitWebProcess');
      } catch {
        return false;
      }
    })
    .map(Number);
}

// A window holding only its background shows one colour; text drawn with smoothed edges brings
// dozens.
const kDrawnColours = 10;

describe('a page whose process crashes', kTestTimeout, () => {
  let program;

  before(async () => {
    program = await startProgram('page-crash');
    await trayIconCentre(program.pid);
  });
  after(async () => {
    await program?.stop();
  });

  test('is loaded again in a new process, and the program goes on', async () => {
    const first = await waitFor(() => {
      const found = webProcessesOf(program.pid);
      return found.length ? found : null;
    }, { what: 'the page process' });
    // Killed in the first moments of its launch, WebKit itself ends the program (its launch
    // handshake fails); the crash this is about comes to a page that is up, one that has drawn
    // its text in the window.
    await clickTrayIcon(program.pid);
    const id = await mainWindowOf(program.pid);
    await waitForMapState(id, true);
    await waitFor(async () => (await windowColours(id)) >= kDrawnColours, { what: 'the page drawn in the window' });
    assert.deepEqual(webProcessesOf(program.pid), first, 'the page drawn by the first process');
    for (const pid of first) process.kill(pid, 'SIGKILL');
    await waitFor(
      () => {
        const now = webProcessesOf(program.pid);
        return now.length >= 1 && now.every((pid) => !first.includes(pid));
      },
      { what: 'a new page process' },
    );
    assert.ok(program.logLines().some((l) => l.startsWith("[shell] the page's process ended (crashed)")));
    assert.ok(processAlive(program.pid));
    await clickTrayIcon(program.pid);
    await waitForMapState(id, false);
  });
});

describe('a page that crashes as soon as it loads', kTestTimeout, () => {
  test('is loaded again less and less often, and the program goes on', async () => {
    // With no GL vendor to find, every web process aborts while it starts.
    const program = await startProgram('page-crash-loop', {
      env: { __EGL_VENDOR_LIBRARY_FILENAMES: '/nonexistent/egl_vendor.json' },
    });
    try {
      const ended = () => program.logLines().filter((l) => l.startsWith("[shell] the page's process ended"));
      await waitFor(() => ended().length >= 3, { what: 'three crashes of the page' });
      // The loads that must not come leave nothing to wait for but the time they would take; a
      // slower machine only makes fewer.
      await sleep(4000);
      // At once, then after 1, 2 and 4 s: in the 7 s after the first crash at most five loads.
      const lines = ended();
      assert.ok(lines.length <= 5, `${lines.length} crashes:\n${lines.join('\n')}`);
      assert.match(lines[1], /loading the page again in 1 s$/);
      assert.match(lines[2], /loading the page again in 2 s$/);
      assert.ok(processAlive(program.pid));
    } finally {
      await program.stop();
    }
  });
});

describe('start-up failures and their lines', kTestTimeout, () => {
  const fatal = [
    {
      what: 'a database folder that cannot be made',
      prepare: (sandbox) => fs.writeFileSync(sandbox.appFolder, 'a file where the folder belongs'),
      line: /^Failed to initialize Brimel database: ./,
    },
    {
      what: 'no display to open',
      env: { DISPLAY: ':7391' },
      line: /^Error while running Brimel application: cannot open display/,
    },
  ];
  for (const [i, c] of fatal.entries()) {
    test(`${c.what} ends the program with its line and nothing else`, async () => {
      const program = await startProgram(`fatal-${i + 1}`, { prepare: c.prepare, env: c.env ?? {} });
      try {
        const { code } = await within(program.exited, 'the program to end');
        assert.notEqual(code, 0);
        const lines = program.logLines();
        assert.ok(lines.some((l) => c.line.test(l)), `a line matching ${c.line} in:\n${lines.join('\n')}`);
        assert.equal(lines.filter((l) => l.startsWith('[secrets]')).length, 0, 'the setup step never ran');
      } finally {
        await program.stop();
      }
    });
  }

  test('a secrets store that cannot be opened is reported, and start-up goes on to the tray', async () => {
    const program = await startProgram('no-vault', {
      prepare: (sandbox) => {
        fs.mkdirSync(sandbox.appFolder, { recursive: true });
        fs.writeFileSync(`${sandbox.appFolder}/stronghold_salt.txt`, 'not a salt');
      },
    });
    try {
      await trayIconCentre(program.pid);
      await chooseTrayMenuItem(program.pid, kMenuQuit);
      assert.deepEqual(await within(program.exited, 'the program to end'), { code: 0, signal: null });
      const lines = program.logLines().filter((l) => l.startsWith('[secrets]'));
      assert.equal(lines.length, 1, lines.join('\n'));
      assert.match(lines[0], /^\[secrets\] Failed to init vault: ./);
    } finally {
      await program.stop();
    }
  });
});

describe('the page in the window main', kTestTimeout, () => {
  let session;
  let window;

  before(async () => {
    session = await startSession('page');
    window = await session.mainWindow();
  });
  after(async () => {
    if (session) {
      await session.screenshot('last').catch(() => {});
      await session.quit();
    }
  });

  test('own commands round-trip with their arguments and answers', async () => {
    assert.equal(await session.call('get_app_version'), '1.5.1');
    assert.equal(await session.call('dev_is_test_mode'), true);
    const seeded = await session.call('dev_seed_test_clip', { content: 'seeded « é » clip', contentType: 'url' });
    assert.equal(seeded.content, 'seeded « é » clip');
    assert.equal(seeded.content_type, 'url');
    const clips = await session.call('get_clips', { projectId: null, limit: 500 });
    assert.deepEqual(
      clips.map((c) => [c.id, c.content]),
      [[seeded.id, 'seeded « é » clip']],
    );
  });

  test('a failing call rejects with its error text', async () => {
    const cases = [
      { name: 'no_such_command', args: {}, error: 'command "no_such_command" not found' },
      { name: 'get_setting', args: {}, error: 'command "get_setting": missing required key "key"' },
      { name: 'get_setting', args: { key: 5 }, error: /^invalid value for key "key" of command "get_setting": .*integer 5/ },
      { name: 'star_clip', args: { clipId: 'x', starred: 'yes' }, error: /^invalid value for key "starred" of command "star_clip"/ },
    ];
    for (const c of cases) {
      const r = await session.invoke(c.name, c.args);
      assert.equal(r.ok, false, `${c.name} ${JSON.stringify(c.args)} should reject`);
      if (typeof c.error === 'string') assert.equal(r.error, c.error);
      else assert.match(r.error, c.error);
    }
  });

  test('the page may write the clipboard after an awaited command', async () => {
    const text = `copie après commande ${Date.now()}`;
    const answer = await session.driver.executeScript(
      `const [text] = arguments;
       return window.__BRIMEL__.invoke('get_app_version', {})
         .then(() => navigator.clipboard.writeText(text))
         .then(() => 'written', (e) => String(e));`,
      text,
    );
    assert.equal(answer, 'written');
    const r = await runTool('xclip', ['-selection', 'clipboard', '-o']);
    assert.equal(r.stdout, text);
  });

  test('native events reach the page once each', async () => {
    await session.listen('quick-paste-activated');
    assert.equal(await session.call('dev_open_overlay'), null);
    assert.deepEqual(await session.waitForEvents('quick-paste-activated', 1), [null]);
    assert.equal(await session.call('dev_open_overlay'), null);
    assert.deepEqual(await session.waitForEvents('quick-paste-activated', 2), [null, null]);
  });

  test('plugin:window|hide hides the window; show_main_window brings it back at 1200x800', async () => {
    await waitForMapState(window, true);
    assert.equal(await session.call('plugin:window|hide', { label: 'main' }), null);
    await waitForMapState(window, false);
    assert.equal(await session.call('show_main_window'), null);
    await waitForMapState(window, true);
    await assertMainWindowLooks(window);
  });

  test('shell operations outside the grant reject and change nothing', async () => {
    assert.equal(await session.call('plugin:window|hide', { label: 'main' }), null);
    await waitForMapState(window, false);
    const refused = [
      ['plugin:window|show', { label: 'main' }],
      ['plugin:window|set_focus', { label: 'main' }],
      ['plugin:window|close', { label: 'main' }],
      ['plugin:window|set_size', { label: 'main', value: { Logical: { width: 400, height: 300 } } }],
      ['plugin:global-shortcut|register_all', { shortcuts: ['Control+Shift+K'] }],
      ['plugin:global-shortcut|unregister_all', {}],
      ['plugin:shell|execute', { program: 'sh', args: ['-c', 'true'] }],
      ['plugin:shell|spawn', { program: 'sh', args: [] }],
      ['plugin:autostart|enable', {}],
      ['plugin:updater|check', {}],
      ['plugin:stronghold|initialize', {}],
      ['plugin:no-such-module|anything', {}],
    ];
    for (const [name, args] of refused) {
      const r = await session.invoke(name, args);
      assert.equal(r.ok, false, `${name} should reject`);
      assert.ok(r.error.length > 0, `${name} rejects with a text`);
    }
    // Neither shown nor closed by any of them: still hidden, and the page still answers.
    assert.equal(await isShown(window), false);
    assert.equal(await session.call('get_app_version'), '1.5.1');
    assert.equal(await session.call('show_main_window'), null);
    await waitForMapState(window, true);
  });

  test('a double click on the tray icon shows the window and sends quick-paste-activated once', async () => {
    await session.listen('quick-paste-activated');
    const before = (await session.events('quick-paste-activated')).length;
    await session.call('plugin:window|hide', { label: 'main' });
    await waitForMapState(window, false);
    await clickTrayIcon(session.pid, { repeat: 2 });
    const events = await session.waitForEvents('quick-paste-activated', before + 1);
    await waitForMapState(window, true);
    // Another command's answer comes after any event the double click sent.
    await session.call('get_app_version');
    assert.equal((await session.events('quick-paste-activated')).length, events.length);
    assert.equal(events.length, before + 1);
  });

  test('"Parametres" in the tray menu shows the window and sends navigate-to-settings', async () => {
    await session.listen('navigate-to-settings');
    await session.call('plugin:window|hide', { label: 'main' });
    await waitForMapState(window, false);
    await chooseTrayMenuItem(session.pid, kMenuSettings);
    assert.deepEqual(await session.waitForEvents('navigate-to-settings', 1), [null]);
    await waitForMapState(window, true);
  });

  test('links go to the system opener only for http(s), mailto and tel addresses', async () => {
    const { driver } = session;
    // Addresses the opener refuses when called directly: nothing is opened.
    for (const path of ['file:///etc/passwd', 'javascript:alert(1)', 'https://', 'ftp://127.0.0.1/x', 'mailto:', '']) {
      const r = await session.invoke('plugin:shell|open', { path });
      assert.equal(r.ok, false, `open ${JSON.stringify(path)} should reject`);
    }
    // Links in the page: a target "_blank" with one of the four schemes goes to the opener.
    const links = [
      { href: 'ftp://127.0.0.1/not-opened', target: '_blank' },
      { href: 'https://127.0.0.1/opened-https', target: '_blank' },
      { href: 'http://127.0.0.1/opened-http', target: '_blank' },
      { href: 'mailto:someone@example.invalid', target: '_blank' },
      { href: 'tel:0123456789', target: '_blank' },
    ];
    const opened = links.filter((l) => !l.href.startsWith('ftp:')).map((l) => l.href);
    for (const [i, link] of links.entries()) {
      await driver.executeScript(
        `const [id, href, target] = arguments;
         const a = document.createElement('a');
         a.id = id; a.href = href; a.target = target; a.textContent = id;
         a.style.cssText = 'position:fixed;left:10px;top:10px;z-index:99999;padding:8px;background:#fff';
         document.body.appendChild(a);`,
        `e2e-link-${i}`,
        link.href,
        link.target,
      );
      await driver.findElement({ id: `e2e-link-${i}` }).click();
      await driver.executeScript('document.getElementById(arguments[0]).remove();', `e2e-link-${i}`);
    }
    assert.equal(await session.call('plugin:shell|open', { path: 'https://127.0.0.1/opened-directly' }), null);
    opened.push('https://127.0.0.1/opened-directly');
    await waitFor(() => session.sandbox.openedUrls().length >= opened.length, { what: 'the opener to record' });
    assert.deepEqual(session.sandbox.openedUrls(), opened);
    assert.equal(await driver.getCurrentUrl(), 'brimel://localhost/index.html');
  });

  test('our scheme answers 404 for a missing path and for a path in other letter case', async () => {
    const script = await session.driver.executeScript(
      "return new URL(document.querySelector('script[type=module]').src).pathname;",
    );
    const fetched = await session.driver.executeScript(
      `const paths = arguments[0];
       return Promise.all(paths.map((p) => fetch(p).then(
         (r) => ({ path: p, status: r.status, type: r.headers.get('content-type'),
                   csp: r.headers.get('content-security-policy'), nosniff: r.headers.get('x-content-type-options') }),
         (e) => ({ path: p, error: String(e) }))));`,
      ['/index.html', script, '/nope', '/INDEX.HTML', '/Index.html', script.toUpperCase(), '/assets/', '/favicon.ico'],
    );
    const statusOf = Object.fromEntries(fetched.map((f) => [f.path, f.status ?? f.error]));
    assert.deepEqual(statusOf, {
      '/index.html': 200,
      [script]: 200,
      '/nope': 404,
      '/INDEX.HTML': 404,
      '/Index.html': 404,
      [script.toUpperCase()]: 404,
      '/assets/': 404,
      '/favicon.ico': 404,
    });
    const [page, js] = fetched;
    assert.match(page.type, /^text\/html/);
    assert.match(js.type, /^text\/javascript/);
    for (const f of fetched) {
      assert.match(f.csp ?? '', /script-src 'self'/, `${f.path} carries the content security policy`);
      assert.equal(f.nosniff, 'nosniff', `${f.path} carries nosniff`);
    }
  });
});

describe('the page without dist/ on disk', kTestTimeout, () => {
  const away = `${distDir}.e2e-away`;
  let session;

  before(() => {
    if (fs.existsSync(distDir)) fs.renameSync(distDir, away);
  });
  after(async () => {
    try {
      await session?.quit();
    } finally {
      if (fs.existsSync(away)) fs.renameSync(away, distDir);
    }
  });

  test('boots from the files inside the program and asks nothing of the network', async () => {
    assert.equal(fs.existsSync(distDir), false);
    session = await startSession('no-dist');
    const loaded = await session.driver.executeScript(
      `return {
         url: location.href,
         title: document.title,
         rendered: document.getElementById('root').childElementCount > 0,
         sheets: [...document.styleSheets].map((s) => ({ href: s.href, rules: s.cssRules.length })),
         references: [...document.querySelectorAll('[src], [href]')].map((e) => e.src || e.href),
         requested: performance.getEntriesByType('resource').map((e) => e.name),
       };`,
    );
    assert.equal(loaded.url, 'brimel://localhost/index.html');
    assert.equal(loaded.title, 'Brimel');
    assert.equal(loaded.rendered, true, 'the script ran');
    assert.equal(loaded.sheets.length, 1);
    assert.ok(loaded.sheets[0].rules > 0, 'the style sheet loaded');
    assert.ok(loaded.references.length >= 2, 'the document names its script and style sheet');
    for (const address of [...loaded.references, ...loaded.requested, ...loaded.sheets.map((s) => s.href)]) {
      assert.match(address, /^brimel:\/\/localhost\//);
    }
    await session.screenshot('booted');
  });
});
