import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Credential } from '../api/types';
import { installFakeBridge, type FakeAnswer, type FakeBridge } from '../test/fakeBridge';
import { useVaultStore } from './vaultStore';

const initial = useVaultStore.getState();
const cred = (id: string): Credential => ({ id, label: `label ${id}`, username: null, url: null, project_id: null });

let bridge: FakeBridge;
let log: ReturnType<typeof vi.spyOn>;
const fail = (command: string): FakeAnswer => (name) => {
  if (name === command) throw new Error('vault is broken');
  return name === 'vault_get_credentials' ? [cred('x')] : true;
};

beforeEach(() => {
  useVaultStore.setState(initial, true);
  log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

const state = () => {
  const { isUnlocked, credentials, isLoading } = useVaultStore.getState();
  return { isUnlocked, credentials: credentials.map((c) => c.id), isLoading };
};

describe('unlock and lock', () => {
  test.each<[string, unknown, boolean]>([
    ['the right password', true, true],
    ['a wrong password', false, false],
  ])('%s answers %j', async (_, answer, unlocked) => {
    bridge = installFakeBridge(() => answer);
    expect(await useVaultStore.getState().unlock('pw')).toBe(unlocked);
    expect(bridge.callsOf('vault_unlock')).toStrictEqual([{ masterPassword: 'pw' }]);
    expect(state().isUnlocked).toBe(unlocked);
    expect(log).not.toHaveBeenCalled();
  });

  test('a failing unlock answers false and writes one console line', async () => {
    installFakeBridge(fail('vault_unlock'));
    expect(await useVaultStore.getState().unlock('pw')).toBe(false);
    expect(log.mock.calls.map((c) => c[0])).toStrictEqual(['[vault] unlock error:']);
  });

  test.each([
    ['succeeds', () => true, []],
    ['fails', fail('vault_lock'), ['[vault] lock error:']],
  ] as const)('lock that %s leaves the store locked and empty', async (_, answer, lines) => {
    useVaultStore.setState({ isUnlocked: true, credentials: [cred('a')] });
    installFakeBridge(answer);
    await useVaultStore.getState().lock();
    expect(state()).toStrictEqual({ isUnlocked: false, credentials: [], isLoading: false });
    expect(log.mock.calls.map((c) => c[0])).toStrictEqual(lines);
  });
});

describe('credentials', () => {
  test('fetch fills the list; a failure keeps it and clears the loading flag', async () => {
    bridge = installFakeBridge(() => [cred('a'), cred('b')]);
    const fetching = useVaultStore.getState().fetchCredentials();
    expect(state().isLoading).toBe(true);
    await fetching;
    expect(bridge.callsOf('vault_get_credentials')).toStrictEqual([{ projectId: null }]);
    expect(state()).toMatchObject({ credentials: ['a', 'b'], isLoading: false });
    installFakeBridge(fail('vault_get_credentials'));
    await useVaultStore.getState().fetchCredentials('p1');
    expect(state()).toMatchObject({ credentials: ['a', 'b'], isLoading: false });
    expect(log.mock.calls.map((c) => c[0])).toStrictEqual(['[vault] fetchCredentials error:']);
  });

  test('save sends null for what is absent and reads the same project again', async () => {
    bridge = installFakeBridge((name) => (name === 'vault_get_credentials' ? [cred('n')] : null));
    await useVaultStore.getState().saveCredential({ label: 'L', username: 'u', password: 'p', project_id: 'p1' });
    expect(bridge.calls).toStrictEqual([
      ['vault_save_credential', { label: 'L', username: 'u', password: 'p', url: null, projectId: 'p1' }],
      ['vault_get_credentials', { projectId: 'p1' }],
    ]);
    expect(state().credentials).toStrictEqual(['n']);
  });

  test.each(['vault_save_credential', 'vault_get_credentials'])('save passes on a failing %s and keeps the list', async (command) => {
    useVaultStore.setState({ credentials: [cred('a')] });
    installFakeBridge(fail(command));
    await expect(useVaultStore.getState().saveCredential({ label: 'L', username: 'u', password: 'p' })).rejects.toThrow('vault is broken');
    expect(state().credentials).toStrictEqual(['a']);
  });

  test('delete removes the id once the command succeeds; an unknown id changes nothing; a failure passes on', async () => {
    useVaultStore.setState({ credentials: [cred('a'), cred('b')] });
    bridge = installFakeBridge();
    await useVaultStore.getState().deleteCredential('a');
    await useVaultStore.getState().deleteCredential('zz');
    expect(bridge.callsOf('vault_delete_credential')).toStrictEqual([{ id: 'a' }, { id: 'zz' }]);
    expect(state().credentials).toStrictEqual(['b']);
    installFakeBridge(fail('vault_delete_credential'));
    await expect(useVaultStore.getState().deleteCredential('b')).rejects.toThrow('vault is broken');
    expect(state().credentials).toStrictEqual(['b']);
  });
});
