// The credentials tab follows the native vault in the real web view of the program in test mode:
// once the vault locks, by the quick-paste overlay's lock action or after its minutes of
// inactivity, the open tab asks for the master password again instead of a list whose copies do
// nothing and whose saves are refused.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startSession, waitFor } from '../lib/session.mjs';

const kTestTimeout = { timeout: 240000 };
const kMaster = 'Chene maitre 42';
// The inactivity lock counts whole minutes: the wait for it is bounded well past one.
const kInactivityWaitMs = 150000;

describe('the credentials tab after a native lock', kTestTimeout, () => {
  let session;
  let driver;

  const has = async (id) => (await driver.findElements({ css: `[data-testid="${id}"]` })).length > 0;

  async function openUnlockedTab() {
    await session.openPage('vault');
    await (await session.find('vault-tab-credentials')).click();
    await (await session.find('master-password')).sendKeys(kMaster);
    await (await session.find('unlock-submit')).click();
    await session.find('credentials-tab');
  }

  before(async () => {
    session = await startSession('vault-lock', { skipOnboarding: true });
    driver = session.driver;
    // A master password exists: the tab asks for it once.
    assert.equal(await session.call('vault_unlock', { masterPassword: kMaster }), true);
    await session.call('vault_save_credential', {
      label: 'GitHub',
      username: 'moi',
      password: 'secret',
      url: null,
      projectId: null,
    });
    await session.call('vault_lock');
  });
  after(async () => {
    await session?.quit();
  });

  test('the lock action locks the open tab, its form closed, and the same password opens it again', async () => {
    await openUnlockedTab();
    await (await session.find('credential-add')).click();
    await session.find('credential-form');
    await session.call('vault_lock');
    await session.find('credentials-locked');
    assert.equal(await has('credential-form'), false);
    assert.equal(await has('credentials-tab'), false);
    await session.screenshot('locked-by-action');

    await (await session.find('master-password')).sendKeys(kMaster);
    await (await session.find('unlock-submit')).click();
    await session.find('credentials-tab');
    assert.equal(await session.call('vault_get_password', { id: (await session.call('vault_get_credentials', { projectId: null }))[0].id }), 'secret');
  });

  test('a minute without use locks the vault, and the open tab shows the unlock form', async () => {
    await session.call('set_setting', { key: 'vault_timeout_minutes', value: '1' });
    await openUnlockedTab();
    await waitFor(() => has('credentials-locked'), { timeout: kInactivityWaitMs, what: 'the tab to lock itself' });
    await session.screenshot('locked-by-inactivity');
    await assert.rejects(session.call('vault_get_password', { id: 'any' }), /Vault is locked/);
  });
});
