// The first-run onboarding in the real program: a new database shows it; its four steps, with a
// shortcut recorded from real key presses on the X display, end it and store `onboarding_done`,
// so that a restart on the same data shows it no more; skipping it stores nothing, so it comes back.

import assert from 'node:assert/strict';
import { afterEach, describe, test } from 'node:test';
import { By, until } from 'selenium-webdriver';

import { byTestId, kWaitMs, startSession, waitFor, waitForMapState, xdotool } from '../lib/session.mjs';

const kTestTimeout = { timeout: 180000 };
const kConfigured = '***configured***';

// A session on the main window, shown; `sandbox`: the folders of an earlier one, for a restart.
async function open(name, sandbox) {
  const session = await startSession(name, sandbox ? { sandbox } : {});
  session.window = await session.mainWindow();
  await session.call('show_main_window');
  await waitForMapState(session.window, true);
  return session;
}

const script = (session, code, ...args) => session.driver.executeScript(code, ...args);

const onboarding = (session) => session.find('onboarding');

// The label of the step shown, or null without the onboarding.
const currentStep = (session) =>
  script(session, 'return document.querySelector(\'[data-testid="onboarding"] [role="dialog"]\')?.getAttribute("aria-label") ?? null');

const waitForStep = (session, label) =>
  waitFor(async () => (await currentStep(session)) === label, { what: `the onboarding step "${label}"` });

const keycaps = (session) =>
  script(
    session,
    'return [...document.querySelectorAll(\'[data-testid="hotkey-keycaps"] kbd\')].map((k) => k.textContent)',
  );

async function clickNext(session, from, to) {
  await waitForStep(session, from);
  await session.driver.findElement(byTestId('onboarding-next')).click();
  if (to) await waitForStep(session, to);
}

// Whether the onboarding shows once the page has had the stored setting: every element the page
// adds is watched from now on, the same setting is read after the page's own read, and the
// page is given two frames to draw what that read decided.
async function onboardingShownAtStart(session) {
  await script(
    session,
    `window.__e2eOnboardingSeen = document.querySelector('[data-testid="onboarding"]') !== null;
     new MutationObserver(() => {
       if (document.querySelector('[data-testid="onboarding"]')) window.__e2eOnboardingSeen = true;
     }).observe(document.body, { childList: true, subtree: true });`,
  );
  await session.call('get_setting', { key: 'onboarding_done' });
  await session.driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(done));',
  );
  return script(session, 'return window.__e2eOnboardingSeen');
}

describe('the first-run onboarding', kTestTimeout, () => {
  // The driver holds one session at a time: each test ends its own.
  let session;
  afterEach(async () => {
    await session?.quit();
    session = undefined;
  });

  // Ends the program and starts it again on the same folders.
  async function restart() {
    const { sandbox } = session;
    await session.quit({ keepSandbox: true });
    session = undefined;
    session = await open(sandbox.name, sandbox);
  }

  test('its four steps, with a shortcut recorded from the keyboard, end it for good', async () => {
    session = await open('onboarding');
    const { driver } = session;
    await onboarding(session);
    await waitForStep(session, 'Bienvenue');
    await session.screenshot('1-welcome');

    await clickNext(session, 'Bienvenue', 'Raccourci');
    await waitFor(async () => (await keycaps(session)).join(' ') === 'Ctrl Shift Space', { what: 'the stored shortcut' });
    await session.screenshot('2-shortcut');

    // Real key presses into the window: Control alone records nothing, Control+Alt+K does, and
    // none of them reaches the page's own keys (Control+K would focus the search field).
    await driver.findElement(By.xpath('//*[@data-testid="hotkey-recorder"]//button[normalize-space()="Modifier"]')).click();
    await session.find(By.xpath('//*[normalize-space()="Appuyez sur la combinaison..."]'));
    await session.screenshot('2-recording');
    await xdotool('windowactivate', '--sync', session.window);
    await waitFor(() => script(session, 'return document.hasFocus()'), { what: 'the keyboard in the page' });
    await xdotool('key', 'ctrl');
    assert.equal(await script(session, 'return document.querySelector(\'[data-testid="hotkey-keycaps"]\')'), null);
    await xdotool('key', 'ctrl+alt+k');
    await waitFor(async () => (await keycaps(session)).join(' ') === 'Ctrl Alt K', { what: 'the recorded Control+Alt+K' });
    assert.equal(await script(session, 'return document.activeElement?.dataset.testid ?? null'), null);
    await session.screenshot('2-recorded');

    await clickNext(session, 'Raccourci', 'Cles API');
    assert.equal(await session.call('get_global_shortcut'), 'Control+Alt+K');
    const notion = await driver.findElement(By.xpath('//label[normalize-space()="Notion API Key"]/following-sibling::input'));
    await notion.sendKeys('  ntn_e2e_onboarding  ');
    await session.screenshot('3-keys');
    await clickNext(session, 'Cles API', 'Pret');
    assert.equal(await session.call('get_setting', { key: 'notion_api_key' }), kConfigured);
    assert.equal(await session.call('get_setting', { key: 'claude_api_key' }), null);
    assert.equal(await session.call('get_setting', { key: 'discord_webhook_url' }), null);
    await session.screenshot('4-ready');

    const modal = await onboarding(session);
    await clickNext(session, 'Pret');
    await driver.wait(until.stalenessOf(modal), kWaitMs);
    assert.equal(await session.call('get_setting', { key: 'onboarding_done' }), 'true');

    // The recorded shortcut is the one the system now answers to.
    await session.listen('quick-paste-activated');
    await xdotool('key', 'ctrl+alt+k');
    await session.waitForEvents('quick-paste-activated');

    await restart();
    assert.equal(await onboardingShownAtStart(session), false);
    assert.equal(await session.call('get_global_shortcut'), 'Control+Alt+K');
    await session.screenshot('after-restart');
  });

  test('skipped, it stores nothing and shows again from the first step at the next start', async () => {
    session = await open('onboarding-skip');
    const modal = await onboarding(session);
    await waitForStep(session, 'Bienvenue');
    await session.driver.findElement(By.xpath('//button[normalize-space()="Passer la configuration"]')).click();
    await session.driver.wait(until.stalenessOf(modal), kWaitMs);
    assert.equal(await session.call('get_setting', { key: 'onboarding_done' }), null);

    await restart();
    await onboarding(session);
    await waitForStep(session, 'Bienvenue');
    await session.screenshot('skipped-then-restarted');
  });
});
