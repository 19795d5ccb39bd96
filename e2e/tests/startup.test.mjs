// Start-up as a user logging in lives it: the secrets store takes seconds to open (its key
// derivation and first save), and meanwhile the clipboard is already watched and the tray is
// there. A copy made as soon as the tray is up is stored, as is the one made after it, and the
// store's own first save (the extension secret) is done in the background. GLib, GDK and GTK have
// nothing to warn about.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  clickTrayIcon,
  copyWithXclip,
  mainWindowOf,
  runTool,
  startProgram,
  trayIconCentre,
  waitFor,
  waitForMapState,
} from '../lib/session.mjs';

const kTestTimeout = { timeout: 180000 };

// The texts of the stored clips, oldest first (none while the database is not there yet).
async function storedTexts(dbFile) {
  if (!fs.existsSync(dbFile)) return [];
  const r = await runTool('sqlite3', ['-readonly', dbFile, 'SELECT content FROM clips ORDER BY created_at, rowid']);
  return r.stdout.split('\n').filter(Boolean);
}

describe('the first seconds after the start', kTestTimeout, () => {
  let program;
  const copies = [];
  const first = `copied as soon as the tray is up ${process.pid}`;
  const second = `copied once the first is stored ${process.pid}`;
  let dbFile;

  // The stored texts once `text` is among them.
  const storedWith = (text) =>
    waitFor(
      async () => {
        const list = await storedTexts(dbFile);
        return list.includes(text) ? list : null;
      },
      { what: `${JSON.stringify(text)} in the database` },
    ).catch(async (e) => {
      throw new Error(`${e.message}; stored: ${JSON.stringify(await storedTexts(dbFile))}; log: ${program.logLines().join(' | ')}`);
    });

  before(async () => {
    program = await startProgram('early-copy');
    dbFile = path.join(program.sandbox.appFolder, 'brimel.db');
  });
  after(async () => {
    for (const copy of copies) copy.stop();
    await program?.stop();
  });

  test('both copies become clips, in their order', async () => {
    // The setup step watches the clipboard right after it has built the tray.
    await trayIconCentre(program.pid);
    copies.push(copyWithXclip(first));
    assert.deepEqual(await storedWith(first), [first]);
    copies.push(copyWithXclip(second));
    const texts = await storedWith(second);
    assert.deepEqual(texts, [first, second], `clips stored: ${JSON.stringify(texts)}`);
  });

  test('the tray is there, and the secrets store opens behind it without an error', async () => {
    await trayIconCentre(program.pid);
    // The bootstrap saves the extension secret once the store is open.
    const snapshot = path.join(program.sandbox.appFolder, 'brimel_vault.hold');
    await waitFor(() => fs.existsSync(snapshot), { what: 'the secrets file written by the store once open' });
    const lines = program.logLines().filter((line) => line.startsWith('[secrets]'));
    assert.ok(lines.includes('[secrets] Generated new extension_secret in stronghold'), lines.join('\n'));
    assert.deepEqual(
      lines.filter((line) => /fail/i.test(line)),
      [],
    );
  });

  test('GLib, GDK and GTK print no warning or critical line', async () => {
    // The window answers a click on the icon only after the program has read every event that
    // came before it, those of the icon's embedding in the tray among them.
    await clickTrayIcon(program.pid);
    await waitForMapState(await mainWindowOf(program.pid), true);
    const warnings = program.logLines().filter((line) => /\b(?:GLib|Gdk|Gtk)[\w-]*-(?:CRITICAL|WARNING) \*\*/.test(line));
    assert.deepEqual(warnings, []);
  });
});
