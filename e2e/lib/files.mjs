// Files between a test and the page: the downloads the web view saves for it, and the files a
// test hands to its file chooser.
//
// Under WebDriver the web view answers every file chooser the page opens by cancelling it at
// once; only WebDriver's own file upload (sending a path to a file input in the document) gives
// an input its files. So a test first holds the page's choosers: a file input the page clicks is
// then put, hidden, into the document instead of opening anything, where `chooseFile` gives it
// the file (the input fires its change event as after a real choice) or `cancelFileChooser`
// closes it as the user's cancel would.

import fs from 'node:fs';
import path from 'node:path';
import { By } from 'selenium-webdriver';

import { waitFor } from './session.mjs';

const kHeld = '[data-e2e-file-chooser]';

export async function holdFileChoosers(driver) {
  await driver.executeScript(`
    if (window.__e2eChoosersHeld) return;
    window.__e2eChoosersHeld = true;
    const click = HTMLInputElement.prototype.click;
    HTMLInputElement.prototype.click = function () {
      if (this.type !== 'file') return click.call(this);
      this.setAttribute('data-e2e-file-chooser', '');
      this.hidden = true;
      document.body.appendChild(this);
    };`);
}

// The chooser the page holds open, once it has one: its input element and its `accept` text.
export async function heldFileChooser(driver) {
  const input = await waitFor(async () => (await driver.findElements(By.css(kHeld)))[0], {
    what: 'the page to open a file chooser',
  });
  return { input, accept: await input.getAttribute('accept') };
}

async function release(driver, input) {
  await driver.executeScript('arguments[0].remove()', input);
}

// Chooses `file` (an absolute path) in the chooser the page opens.
export async function chooseFile(driver, file) {
  const { input, accept } = await heldFileChooser(driver);
  await input.sendKeys(file);
  await release(driver, input);
  return accept;
}

export async function cancelFileChooser(driver) {
  const { input, accept } = await heldFileChooser(driver);
  await driver.executeScript("arguments[0].dispatchEvent(new Event('cancel'))", input);
  await release(driver, input);
  return accept;
}

// The program saves a download under the name the page gave it, in the desktop's download folder,
// else ~/Downloads when it exists, else the home folder (as in a bare sandbox). The file appears
// whole, but `complete(bytes)` still says when it is, for a program that writes it in place.
// `name` is the file's name, or a pattern for a name the page makes up (one with the time in it).
// Answers { name, path, bytes }.
export async function downloadedFile(sandbox, name, complete = () => true) {
  const folders = [path.join(sandbox.home, 'Downloads'), sandbox.home];
  const matches = (n) => (name instanceof RegExp ? name.test(n) : n === name);
  return waitFor(
    () => {
      for (const folder of folders.filter((f) => fs.existsSync(f))) {
        for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
          if (!entry.isFile() || !matches(entry.name)) continue;
          const file = path.join(folder, entry.name);
          const bytes = fs.readFileSync(file);
          if (complete(bytes)) return { name: entry.name, path: file, bytes };
        }
      }
      return null;
    },
    { what: `the download ${name}` },
  );
}

// For `complete`: the bytes are one whole JSON document.
export function isWholeJson(bytes) {
  try {
    JSON.parse(bytes.toString('utf8'));
    return true;
  } catch {
    return false;
  }
}
