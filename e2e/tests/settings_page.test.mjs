// The settings page in the real web view of the program in test mode: a shortcut recorded with
// real key presses then opens the quick-paste overlay (and the old one no longer does), the
// start-at-log-on switch writes the autostart entry and goes back when the folder cannot be
// written, the update check reports each answer of a release server of the test's own, the
// history export and a bundle land in the Downloads folder, files chosen in the file chooser are
// imported (history JSON, the bundle, a text-expander YAML file), the wipe asks first, and every
// section is photographed.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By, until } from 'selenium-webdriver';

import { chooseFile, downloadedFile, holdFileChoosers, isWholeJson } from '../lib/files.mjs';
import { kWaitMs, makeSandbox, programPath, startSession, waitFor, waitForMapState, xdotool } from '../lib/session.mjs';

const kTestTimeout = { timeout: 300000 };
const kEntryName = 'com.pellovara.brimel.desktop';
// A toast; the drag and drop library keeps a live region of the same role.
const kToast = '[role=status]:not([id^=DndLiveRegion])';
const kPlatform = `linux-${{ x64: 'x86_64', arm64: 'aarch64' }[os.arch()] ?? os.arch()}`;
const kSections = [
  ['settings-section-shortcut', 'Raccourci global'],
  ['settings-section-updates', 'Mises a jour'],
  ['settings-section-ai', 'AI / Classification'],
  ['settings-section-vault', 'Vault'],
  ['settings-section-clipboard', 'Clipboard'],
  ['settings-section-extension', 'Browser Extension'],
  ['settings-mcp-section', 'MCP Server'],
  ['settings-section-integrations', 'Integrations'],
  ['settings-section-sync', 'Sync (Cross-Device)'],
  ['settings-section-data', 'Data'],
  ['settings-section-danger', 'Danger Zone'],
];

// The release server: /latest.json answers what `reply` says, once the test lets it (`hold`).
function startReleaseServer() {
  const server = { reply: { status: 204 }, held: null, requests: 0 };
  server.hold = () => {
    let open;
    server.held = { promise: new Promise((resolve) => (open = resolve)), open };
  };
  server.open = () => {
    server.held?.open();
    server.held = null;
  };
  const httpServer = http.createServer(async (req, res) => {
    server.requests += 1;
    await server.held?.promise;
    const { status, body } = server.reply;
    res.writeHead(status, { 'Content-Type': 'application/json' }).end(body === undefined ? undefined : JSON.stringify(body));
  });
  return new Promise((resolve) => {
    httpServer.listen(0, '127.0.0.1', () => {
      server.url = `http://127.0.0.1:${httpServer.address().port}/latest.json`;
      server.close = () => new Promise((done) => httpServer.close(done));
      resolve(server);
    });
  });
}

describe('the settings page in the web view', kTestTimeout, () => {
  let server;
  let session;
  let driver;
  let window;
  let downloads;

  const script = (body, ...args) => driver.executeScript(body, ...args);
  const textOfId = (id) => script('return document.querySelector(`[data-testid="${arguments[0]}"]`)?.textContent ?? null', id);
  const switchOn = async (id) => (await (await session.find(id)).getAttribute('aria-checked')) === 'true';
  const keycaps = () =>
    script('return [...document.querySelectorAll("[data-testid=settings-shortcut-row] kbd")].map((k) => k.textContent)');
  const toasts = () => script('return window.__e2eToasts.slice()');

  // Every toast the page shows from now on, in order (they leave the screen after a while).
  const recordToasts = () =>
    script(`const selector = arguments[0];
      window.__e2eToasts = [];
      new MutationObserver((changes) => {
        for (const change of changes)
          for (const node of change.addedNodes)
            if (node.nodeType === 1) for (const t of [node, ...node.querySelectorAll(selector)])
              if (t.matches(selector)) window.__e2eToasts.push(t.textContent);
      }).observe(document.body, { childList: true, subtree: true });`, kToast);
  const clipContents = async () => (await session.call('get_clips', { projectId: null, limit: 500 })).map((c) => c.content).sort();

  async function waitForToast(message) {
    return waitFor(async () => (await toasts()).includes(message), { what: `the toast "${message}"` }).catch(async (e) => {
      throw new Error(`${e.message} (toasts: ${JSON.stringify(await toasts())})`);
    });
  }

  async function openSettings({ show = true } = {}) {
    await session.openPage('settings', { show });
    // The version is read apart from the settings: once it shows, both have been asked.
    await waitFor(async () => (await textOfId('settings-version')) === '1.5.1', { what: 'the installed version' });
    await recordToasts();
    await holdFileChoosers(driver);
    // The page's listeners went with the reload.
    await session.listen('quick-paste-activated');
  }

  const scrollTo = (id) => script('document.querySelector(`[data-testid="${arguments[0]}"]`).scrollIntoView({ block: "start" })', id);

  before(async () => {
    server = await startReleaseServer();
    const sandbox = makeSandbox('settings-page', {
      env: { BRIMEL_DISABLE_UPDATER: '1', BRIMEL_UPDATE_ENDPOINT: server.url },
    });
    // Where the web view saves downloads: the desktop's Downloads folder of the test's home.
    downloads = path.join(sandbox.home, 'Downloads');
    fs.mkdirSync(downloads);
    fs.writeFileSync(path.join(sandbox.home, '.config', 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
    session = await startSession('settings-page', { sandbox, skipOnboarding: true });
    driver = session.driver;
    window = await session.mainWindow();
    await openSettings();
  });
  after(async () => {
    await session?.quit();
    server?.open();
    await server?.close();
  });

  test('the sections in their order, each photographed', async () => {
    const titles = await script(
      'return [...document.querySelectorAll("[data-testid=settings-page] section")].map((s) => [s.dataset.testid, s.querySelector("h3").textContent])',
    );
    assert.deepEqual(titles, kSections);
    assert.equal(await script('return document.querySelector("[data-testid=settings-page] h2").textContent'), 'Parametres');
    // Nothing is cut at the right edge: every row's controls fit in its box.
    const overflowing = await script(`return [...document.querySelectorAll('[data-testid=settings-page] section > div > div')]
      .filter((row) => row.scrollWidth > row.clientWidth + 1).map((row) => row.textContent.slice(0, 40))`);
    assert.deepEqual(overflowing, []);
    for (const [id] of kSections) {
      await scrollTo(id);
      await session.screenshot(id.replace(/^settings-/, ''));
    }
    await scrollTo('settings-section-shortcut');
  });

  test('a combination recorded in "Raccourci overlay" is saved and opens the overlay; the old one does not', async () => {
    const row = await session.find('settings-shortcut-row');
    await row.findElement(By.xpath('.//button[normalize-space()="Modifier"]')).click();
    await session.find(By.xpath('//*[@data-testid="settings-shortcut-row"]//button[normalize-space()="Annuler"]'));
    await session.screenshot('shortcut-recording');
    // Real key presses into the web view, which holds the X keyboard.
    await xdotool('windowactivate', '--sync', window);
    await waitFor(() => script('return document.hasFocus()'), { what: 'the page to hold the keyboard' });
    await xdotool('key', '--clearmodifiers', 'ctrl+alt+k');
    await waitForToast('Raccourci mis a jour');
    assert.equal(await session.call('get_global_shortcut'), 'Control+Alt+K');
    assert.deepEqual(await keycaps(), ['Ctrl', 'Alt', 'K']);
    await session.screenshot('shortcut-saved');

    const events = async () => (await session.events('quick-paste-activated')).length;
    assert.equal(await events(), 0);
    await session.call('plugin:window|hide', { label: 'main' });
    await waitForMapState(window, false);
    try {
      // The old combination first: had it still been grabbed, its event would come before the new one's.
      await xdotool('key', '--clearmodifiers', 'ctrl+shift+space');
      await xdotool('key', '--clearmodifiers', 'ctrl+alt+k');
      await session.waitForEvents('quick-paste-activated', 1);
      await waitForMapState(window, true);
      await session.find('quick-paste-overlay');
      await session.call('get_app_version');
      assert.equal(await events(), 1, 'only Control+Alt+K opened the overlay');
      await session.screenshot('shortcut-overlay');
    } finally {
      // Back to the page, with the overlay closed and the window shown.
      await openSettings();
    }
    // The next visit shows the stored combination.
    assert.deepEqual(await keycaps(), ['Ctrl', 'Alt', 'K']);
  });

  test('start at log-on writes the entry, removes it, and goes back when the folder cannot be written', async () => {
    const folder = path.join(session.sandbox.home, '.config', 'autostart');
    const entry = path.join(folder, kEntryName);
    assert.equal(await switchOn('settings-autostart'), false);

    await (await session.find('settings-autostart')).click();
    await waitForToast('Demarrage auto active');
    assert.equal(/^Exec=(.*)$/m.exec(fs.readFileSync(entry, 'utf8'))?.[1], `"${fs.realpathSync(programPath)}" --autostarted`);
    assert.equal(await switchOn('settings-autostart'), true);
    // A new visit reads the entry back.
    await openSettings({ show: false });
    await waitFor(() => switchOn('settings-autostart'), { what: 'the switch to show the stored entry' });

    await (await session.find('settings-autostart')).click();
    await waitForToast('Demarrage auto desactive');
    assert.equal(fs.existsSync(entry), false);

    // A file where the folder should be: the entry cannot be written.
    fs.rmSync(folder, { recursive: true, force: true });
    fs.writeFileSync(folder, 'not a folder');
    try {
      await (await session.find('settings-autostart')).click();
      await waitForToast('Erreur autostart');
      await waitFor(async () => !(await switchOn('settings-autostart')), { what: 'the switch to go back off' });
      assert.equal(await session.call('get_autostart'), false);
      await scrollTo('settings-section-shortcut');
      await session.screenshot('autostart-refused');
    } finally {
      fs.rmSync(folder, { force: true });
    }
  });

  test('the update check shows each answer of the release server', async () => {
    await scrollTo('settings-section-updates');
    const status = () => textOfId('settings-update-status');
    const check = async () => (await session.find('settings-check-update-btn')).click();

    // While the server holds its answer the button is disabled and its icon turns.
    server.reply = { status: 204 };
    server.hold();
    const asked = server.requests;
    await check();
    await waitFor(() => server.requests > asked, { what: 'the check to reach the server' });
    const button = await session.find('settings-check-update-btn');
    assert.equal(await button.isEnabled(), false);
    assert.equal(await script('return arguments[0].querySelector("svg").classList.contains("animate-spin")', button), true);
    assert.equal(await status(), '');
    await session.screenshot('update-checking');
    server.open();
    await waitForToast('Brimel est a jour');
    // The toast and the status are drawn apart: the status may come a frame later.
    await waitFor(async () => (await status()) === 'A jour', { what: 'the current status' });
    await waitFor(() => button.isEnabled(), { what: 'the button enabled again' });
    await session.screenshot('update-current');

    server.reply = {
      status: 200,
      body: {
        version: '1.6.0',
        notes: 'Test release',
        pub_date: '2024-06-10T08:00:00Z',
        platforms: { [kPlatform]: { url: new URL('/package', server.url).href, signature: Buffer.from('not checked by the check').toString('base64') } },
      },
    };
    await check();
    await waitFor(async () => (await status()) === 'v1.6.0 dispo', { what: 'the available status' });
    await waitForToast('Version 1.6.0 disponible');
    await session.screenshot('update-available');

    server.reply = { status: 500, body: { message: 'down' } };
    await check();
    await waitFor(async () => (await status()) === 'Erreur', { what: 'the error status' });
    // The command answers the failure inside its answer, not as its own failure.
    const message = await waitFor(async () => (await toasts()).find((t) => t.startsWith('MAJ: ')), {
      what: 'the error toast',
    });
    assert.match(message, /^MAJ: .*500/);
    await session.screenshot('update-error');
  });

  test('"Export JSON" saves the history into the Downloads folder', async () => {
    await session.call('dev_seed_test_clip', { content: 'exported by the settings page' });
    await session.call('dev_seed_test_clip', { content: 'crème brûlée — 12 €' });
    await scrollTo('settings-section-data');
    await (await session.find('settings-export-json')).click();
    await waitForToast('Historique exporte');
    const saved = await downloadedFile(session.sandbox, /^brimel-export-\d+\.json$/, isWholeJson);
    assert.equal(path.dirname(saved.path), downloads);
    assert.equal(fs.statSync(saved.path).mode & 0o777, 0o600);
    const { clips } = JSON.parse(saved.bytes.toString('utf8'));
    assert.deepEqual(clips, JSON.parse(await session.call('export_history_json')).clips);
    assert.deepEqual(clips.map((c) => c.content).sort(), await clipContents());
  });

  test('"Vider l\'historique" asks first: cancelled it keeps the clips, confirmed it wipes them', async () => {
    await session.call('dev_seed_test_clip', { content: 'kept until the wipe' });
    const count = async () => (await session.call('get_clips', { projectId: null, limit: 500 })).length;
    const clips = await count();
    assert.ok(clips >= 2);
    await scrollTo('settings-section-danger');
    // The toasts of the earlier tests sit over the bottom right corner until they go.
    await waitFor(async () => (await script(`return document.querySelector('${kToast}') === null`)), {
      what: 'the earlier toasts to go',
    });

    await (await session.find('settings-wipe')).click();
    assert.equal(await (await session.find('confirm-dialog-question')).getText(), 'Supprimer tous les clips ? Cette action est irreversible.');
    await (await session.find('confirm-dialog-cancel')).click();
    await waitFor(async () => (await driver.findElements(By.css('[data-testid="confirm-dialog"]'))).length === 0, {
      what: 'the question to close',
    });
    // A command answered after the answer to the question: a wipe would have come before it.
    await session.call('get_app_version');
    assert.equal(await count(), clips);

    await (await session.find('settings-wipe')).click();
    await (await session.find('confirm-dialog-accept')).click();
    await waitForToast(`${clips} clip(s) supprimes`);
    assert.equal(await count(), 0);
  });
  test('"Importer JSON" sends the file chosen in the file chooser', async () => {
    const [exported] = fs.readdirSync(downloads).filter((f) => /^brimel-export-\d+\.json$/.test(f));
    const contents = JSON.parse(fs.readFileSync(path.join(downloads, exported), 'utf8')).clips.map((c) => c.content);
    assert.deepEqual(await clipContents(), []);
    await scrollTo('settings-section-data');
    await (await session.find('settings-import-json')).click();
    assert.equal(await chooseFile(driver, path.join(downloads, exported)), '.json,application/json');
    await waitForToast(`${contents.length} clip(s) importes`);
    assert.deepEqual(await clipContents(), [...contents].sort());
  });

  test('"Export .brimel" saves the bundle under the answered name, and "Import .brimel" of it shows its report', async () => {
    const contents = await clipContents();
    assert.ok(contents.length >= 2);
    await scrollTo('settings-section-data');
    await (await session.find('settings-bundle-export')).click();
    const dialog = await session.find('bundle-dialog');
    await session.screenshot('bundle-export');
    // The command names the bundle after the UTC second it was made in.
    const asked = Math.floor(Date.now() / 1000);
    await (await session.find('bundle-action')).click();
    // The dialog closes once the bundle is offered.
    await driver.wait(until.stalenessOf(dialog), kWaitMs);
    // Whole once the archive's closing record (no comment after it) has been written.
    const whole = (b) => b.length >= 22 && b.subarray(-22, -18).toString('latin1') === 'PK\x05\x06';
    const saved = await downloadedFile(session.sandbox, /^brimel-\d{8}-\d{6}\.brimel$/, whole);
    const answered = Math.ceil(Date.now() / 1000);
    assert.equal(path.dirname(saved.path), downloads);
    assert.equal(fs.statSync(saved.path).mode & 0o777, 0o600);
    const [, d, t] = /^brimel-(\d{8})-(\d{6})\.brimel$/.exec(saved.name);
    const named = Date.UTC(+d.slice(0, 4), +d.slice(4, 6) - 1, +d.slice(6), +t.slice(0, 2), +t.slice(2, 4), +t.slice(4)) / 1000;
    assert.ok(named >= asked && named <= answered, `${saved.name} is named after the moment of the export`);
    assert.equal(saved.bytes.subarray(0, 4).toString('latin1'), 'PK\x03\x04');

    await session.call('wipe_all_clips');
    await (await session.find('settings-bundle-import')).click();
    await session.find('bundle-dialog');
    await (await session.find('bundle-action')).click();
    assert.equal(await chooseFile(driver, saved.path), '.brimel,.zip,application/zip');
    const report = await session.find('bundle-report');
    await waitFor(async () => /Clips: /.test(await report.getText()), { what: 'the report' });
    assert.match(await report.getText(), new RegExp(`Clips: ${contents.length} importes, 0 mis a jour, 0 ignores`));
    // The inbox project is there already: nothing else to add.
    await waitForToast(`Bundle importe: ${contents.length} clips, 0 projets`);
    await session.screenshot('bundle-import-report');
    assert.deepEqual(await clipContents(), contents);
    await (await session.find('bundle-dialog-close')).click();
  });

  test('"Import Espanso" of a YAML file chosen in the file chooser shows its counts', async () => {
    const file = path.join(session.sandbox.tmp, 'base.yml');
    fs.writeFileSync(
      file,
      [
        'matches:',
        '  - trigger: ":sig"',
        '    replace: "Bien cordialement, Camille"',
        '  - trigger: ":now"',
        '    replace: "{{time}}"',
        '    vars:',
        '      - name: time',
        '        type: date',
        '',
      ].join('\n'),
    );
    await scrollTo('settings-section-data');
    await (await session.find('settings-import-espanso-btn')).click();
    await session.find('import-espanso-modal');
    await (await session.find('espanso-pick-file-btn')).click();
    await chooseFile(driver, file);
    await session.find('espanso-import-report');
    assert.equal(await textOfId('espanso-imported-count'), '1');
    assert.match(await textOfId('espanso-import-report'), /Dynamiques ignores: 1/);
    await waitForToast('1 snippet(s) Espanso importe(s)');
    await session.screenshot('espanso-report');
    const items = await session.call('get_vault_items', { folder: null });
    assert.ok(items.some((i) => i.content === 'Bien cordialement, Camille'), JSON.stringify(items));
    await (await session.find('import-espanso-modal-close')).click();
  });
});
