import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Credential } from '../../api/types';
import { deferred } from '../../test/deferred';
import { installFakeBridge, type FakeBridge } from '../../test/fakeBridge';
import { CredentialsTab } from './CredentialsTab';
import { CredentialUnlock } from './CredentialUnlock';
import { VaultPage } from './VaultPage';
import { answerConfirms } from '../../test/confirm';

type Answers = Record<string, (args: Record<string, unknown>) => unknown>;

// What `vault_verify` holds once a master password exists.
const CHECK_VALUE = 'q1w2e3r4t5y6u7i8o9p0a1s2d3f4g5h6j7k8l9z0x1c2v3b4n5m6q7w8e9r0t1y2';

const makeCred = (id: string, over: Partial<Credential> = {}): Credential => ({
  id,
  label: `label ${id}`,
  username: `user-${id}`,
  url: null,
  project_id: null,
  ...over,
});

const reject = (text: string) => () => Promise.reject(text);

let bridge: FakeBridge;
const writeText = vi.fn((_: string) => Promise.resolve());

function install(answers: Answers = {}) {
  const table: Answers = {
    get_setting: ({ key }) => (key === 'vault_verify' ? CHECK_VALUE : null),
    vault_unlock: () => true,
    vault_get_credentials: () => [],
    vault_get_password: ({ id }) => `password of ${id}`,
    ...answers,
  };
  bridge = installFakeBridge((name, args) => (table[name] ? table[name](args) : null));
}

async function renderTab(answers: Answers = {}) {
  install(answers);
  const view = render(<CredentialsTab />);
  await settle();
  return view;
}

const settle = () => act(async () => undefined);
const byId = (id: string) => screen.getByTestId(id) as HTMLInputElement;
const queryId = (id: string) => screen.queryByTestId(id);
const type = (id: string, value: string) => fireEvent.change(byId(id), { target: { value } });
const unlockButton = () => byId('unlock-submit') as unknown as HTMLButtonElement;
const unlockError = () => queryId('unlock-error')?.textContent ?? null;
const cardIds = () => screen.queryAllByTestId(/^credential-card-[^-]+$/).map((c) => c.dataset.testid!.slice('credential-card-'.length));
const card = (id: string) => screen.getByTestId(`credential-card-${id}`);

async function unlock(password = 'maitre') {
  type('master-password', password);
  fireEvent.click(unlockButton());
  await settle();
}

async function renderUnlocked(credentials: Credential[], answers: Answers = {}) {
  await renderTab({ vault_get_credentials: () => credentials, ...answers });
  await unlock();
}

beforeEach(() => {
  writeText.mockClear();
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('the locked view', () => {
  test('asks for the master password: field focused and masked, the button disabled while it is empty', async () => {
    await renderTab();
    expect(screen.getByText('Coffre chiffre')).toBeTruthy();
    expect(screen.getByText('Entrez le mot de passe maitre pour acceder a vos credentials.')).toBeTruthy();
    expect(document.activeElement).toBe(byId('master-password'));
    expect(byId('master-password').type).toBe('password');
    expect(queryId('master-password-confirm')).toBeNull();
    expect(unlockButton().disabled).toBe(true);
    type('master-password', 'x');
    expect(unlockButton().disabled).toBe(false);
    fireEvent.click(byId('master-password-toggle'));
    expect(byId('master-password').type).toBe('text');
    fireEvent.click(byId('master-password-toggle'));
    expect(byId('master-password').type).toBe('password');
    expect(bridge.callsOf('vault_unlock')).toStrictEqual([]);
  });

  test.each(['maitre', '  deux espaces  ', '   ', '\tonglet '])('the master password %j is sent exactly as typed', async (typed) => {
    await renderTab();
    await unlock(typed);
    expect(bridge.callsOf('vault_unlock')).toStrictEqual([{ masterPassword: typed }]);
    expect(queryId('credentials-tab')).not.toBeNull();
  });

  test('an accepted password opens the list and loads every credential', async () => {
    await renderTab({ vault_get_credentials: () => [makeCred('a'), makeCred('b')] });
    fireEvent.change(byId('master-password'), { target: { value: 'maitre' } });
    fireEvent.submit(byId('master-password').form!);
    await settle();
    expect(queryId('credentials-locked')).toBeNull();
    expect(bridge.callsOf('vault_get_credentials')).toStrictEqual([{ projectId: null }]);
    expect(cardIds()).toStrictEqual(['a', 'b']);
  });

  test.each<[string, () => unknown, string]>([
    ['refused', () => false, 'Mot de passe incorrect.'],
    ['failing', reject('database is locked'), 'Erreur lors du deverrouillage.'],
  ])('a %s unlock shows its message, keeps the typed text and enables the button again', async (_, answer, text) => {
    const pending = deferred();
    await renderTab({ vault_unlock: () => pending.promise.then(answer) });
    await unlock('faux mot');
    expect(unlockButton().textContent).toBe('Deverrouillage...');
    expect(unlockButton().disabled).toBe(true);
    fireEvent.submit(byId('master-password').form!);
    expect(bridge.callsOf('vault_unlock')).toHaveLength(1);

    await act(async () => pending.resolve(null));
    expect(unlockError()).toBe(text);
    expect(byId('master-password').value).toBe('faux mot');
    expect(unlockButton().textContent).toBe('Deverrouiller');
    expect(unlockButton().disabled).toBe(false);
    expect(queryId('credentials-tab')).toBeNull();
    expect(bridge.callsOf('vault_get_credentials')).toStrictEqual([]);
  });

  test('the master password never stands in the markup', async () => {
    const { container } = await renderTab({ vault_unlock: () => false });
    await unlock('S3cret-Maitre');
    expect(byId('master-password').value).toBe('S3cret-Maitre');
    expect(container.outerHTML).not.toContain('S3cret-Maitre');
  });
});

describe('the first unlock, before any master password exists', () => {
  test.each<[string, () => unknown]>([
    ['absent', () => null],
    ['empty', () => ''],
    ['unreadable', reject('database is locked')],
  ])('with the check value %s, the password is asked twice and a mismatch sends nothing', async (_, stored) => {
    await renderTab({ get_setting: stored });
    expect(bridge.callsOf('get_setting')).toStrictEqual([{ key: 'vault_verify' }]);
    expect(screen.getByText('Choisissez le mot de passe maitre qui chiffrera vos credentials.')).toBeTruthy();
    expect(byId('master-password-confirm').type).toBe('password');
    expect(byId('master-password-confirm').placeholder).toBe('Confirmer le mot de passe maitre');

    for (const confirmation of ['', 'maitre ', 'Maitre']) {
      type('master-password', 'maitre');
      type('master-password-confirm', confirmation);
      fireEvent.click(unlockButton());
      await settle();
      expect(unlockError()).toBe('Les mots de passe ne correspondent pas.');
    }
    expect(bridge.callsOf('vault_unlock')).toStrictEqual([]);

    type('master-password-confirm', 'maitre');
    fireEvent.click(unlockButton());
    await settle();
    expect(bridge.callsOf('vault_unlock')).toStrictEqual([{ masterPassword: 'maitre' }]);
    expect(queryId('credentials-tab')).not.toBeNull();
  });

  test('nothing can be sent before the check value has been read', async () => {
    const stored = deferred<string | null>();
    await renderTab({ get_setting: () => stored.promise });
    type('master-password', 'maitre');
    expect(unlockButton().disabled).toBe(true);
    fireEvent.submit(byId('master-password').form!);
    await settle();
    expect(bridge.callsOf('vault_unlock')).toStrictEqual([]);
    await act(async () => stored.resolve(null));
    expect(queryId('master-password-confirm')).not.toBeNull();
  });

  test('an accepted password is gone from both fields before the list opens', async () => {
    install({ get_setting: () => null });
    const typedWhenUnlocked: string[] = [];
    render(
      <CredentialUnlock
        onUnlocked={() => typedWhenUnlocked.push(byId('master-password').value, byId('master-password-confirm').value)}
      />,
    );
    await settle();
    type('master-password', 'maitre');
    type('master-password-confirm', 'maitre');
    fireEvent.click(unlockButton());
    await settle();
    expect(bridge.callsOf('vault_unlock')).toStrictEqual([{ masterPassword: 'maitre' }]);
    expect(typedWhenUnlocked).toStrictEqual(['', '']);
  });

  test('a refusal means a master password exists: the second field goes', async () => {
    await renderTab({ get_setting: () => null, vault_unlock: () => false });
    type('master-password', 'maitre');
    type('master-password-confirm', 'maitre');
    fireEvent.click(unlockButton());
    await settle();
    expect(unlockError()).toBe('Mot de passe incorrect.');
    expect(queryId('master-password-confirm')).toBeNull();
  });
});

describe('relocking', () => {
  test('every visit of the tab starts locked, though the native vault stays unlocked', async () => {
    install({ vault_get_credentials: () => [makeCred('a')] });
    render(<VaultPage />);
    expect(byId('vault-tab-snippets').getAttribute('aria-selected')).toBe('true');
    for (let visit = 1; visit <= 2; visit++) {
      fireEvent.click(byId('vault-tab-credentials'));
      await settle();
      expect(queryId('credentials-locked')).not.toBeNull();
      expect(byId('master-password').value).toBe('');
      await unlock();
      expect(cardIds()).toStrictEqual(['a']);
      fireEvent.click(byId('vault-tab-snippets'));
      expect(queryId('credentials-tab')).toBeNull();
    }
    expect(bridge.callsOf('vault_unlock')).toHaveLength(2);
    expect(bridge.callsOf('vault_lock')).toStrictEqual([]);

    cleanup();
    await renderTab();
    expect(queryId('credentials-locked')).not.toBeNull();
  });
});

describe('the list', () => {
  test.each<[number, string]>([
    [0, '0 entrees'],
    [1, '1 entree'],
    [3, '3 entrees'],
  ])('%i credential(s): "%s"', async (n, text) => {
    await renderUnlocked(['a', 'b', 'c'].slice(0, n).map((id) => makeCred(id)));
    expect(byId('credentials-count').textContent).toBe(text);
    expect(cardIds()).toHaveLength(n);
    expect(queryId('credentials-empty') !== null).toBe(n === 0);
  });

  test('reads "Chargement..." until the list arrives; a failed read leaves it empty and says nothing', async () => {
    const list = deferred<Credential[]>();
    await renderUnlocked([], { vault_get_credentials: () => list.promise });
    expect(byId('credentials-count').textContent).toBe('Chargement...');
    expect(screen.getAllByText('Chargement...')).toHaveLength(2);
    await act(async () => list.reject('database is locked'));
    expect(byId('credentials-count').textContent).toBe('0 entrees');
    expect(screen.getByText('Aucun credential enregistre.')).toBeTruthy();
  });

  test('a card shows the user name when there is one and the URL without its scheme', async () => {
    await renderUnlocked([
      makeCred('a', { label: 'GitHub', username: 'moi@example.org', url: 'https://github.com/login' }),
      makeCred('b', { username: '', url: 'http://intranet.local' }),
      makeCred('c', { username: null }),
    ]);
    expect(within(card('a')).getByTestId('credential-line-label').textContent).toBe('GitHub');
    expect(within(card('a')).getByTestId('credential-line-username').textContent).toBe('moi@example.org');
    expect(within(card('a')).getByTestId('credential-line-url').textContent).toBe('github.com/login');
    expect(within(card('b')).queryByTestId('credential-line-username')).toBeNull();
    expect(within(card('b')).getByTestId('credential-line-url').textContent).toBe('intranet.local');
    expect(within(card('c')).queryByTestId('credential-line-username')).toBeNull();
    expect(within(card('c')).queryByTestId('credential-line-url')).toBeNull();
  });

  test.each<[string, boolean, Answers, string[]]>([
    ['declined', false, {}, ['a', 'b']],
    ['accepted', true, {}, ['b']],
    ['accepted but failing', true, { vault_delete_credential: reject('database is locked') }, ['a', 'b']],
  ])('deleting, %s', async (_, yes, answers, left) => {
    const ask = answerConfirms(yes);
    await renderUnlocked([makeCred('a'), makeCred('b')], answers);
    fireEvent.click(within(card('a')).getByTitle('Supprimer'));
    await settle();
    expect(ask).toStrictEqual(['Supprimer ce credential ?']);
    expect(bridge.callsOf('vault_delete_credential')).toStrictEqual(yes ? [{ id: 'a' }] : []);
    expect(cardIds()).toStrictEqual(left);
  });
});

describe('copying a password', () => {
  const copyButton = (id: string) => within(card(id)).getByTitle('Copier le mot de passe') as HTMLButtonElement;

  test('a double click fetches the password once and copies it natively; the password never shows', async () => {
    const fetched = deferred<string>();
    await renderUnlocked([makeCred('a')], { vault_get_password: () => fetched.promise });
    fireEvent.click(copyButton('a'));
    fireEvent.click(copyButton('a'));
    expect(copyButton('a').disabled).toBe(true);
    await act(async () => fetched.resolve('Hunter2-Secret'));
    expect(bridge.callsOf('vault_get_password')).toStrictEqual([{ id: 'a' }]);
    expect(bridge.callsOf('copy_to_clipboard')).toStrictEqual([{ content: 'Hunter2-Secret' }]);
    expect(writeText).not.toHaveBeenCalled();
    expect(copyButton('a').textContent).toBe('Copie');
    expect(copyButton('a').disabled).toBe(false);
    expect(document.documentElement.outerHTML).not.toContain('Hunter2-Secret');

    fireEvent.click(copyButton('a'));
    await settle();
    expect(bridge.callsOf('vault_get_password')).toHaveLength(2);
  });

  test('a refused native copy falls back to the page clipboard and still says "Copie"', async () => {
    await renderUnlocked([makeCred('a')], { copy_to_clipboard: reject('clipboard busy') });
    fireEvent.click(copyButton('a'));
    await settle();
    expect(writeText).toHaveBeenCalledWith('password of a');
    expect(copyButton('a').textContent).toBe('Copie');
  });

  test('a password that cannot be fetched (credential gone) copies nothing and "Copier" stays', async () => {
    await renderUnlocked([makeCred('a')], { vault_get_password: reject('Credential not found') });
    fireEvent.click(copyButton('a'));
    await settle();
    expect(bridge.callsOf('copy_to_clipboard')).toStrictEqual([]);
    expect(writeText).not.toHaveBeenCalled();
    expect(copyButton('a').textContent).toBe('Copier');
    expect(copyButton('a').disabled).toBe(false);
  });
});

describe('the form', () => {
  const submitButton = () => byId('credential-submit') as unknown as HTMLButtonElement;
  const formError = () => queryId('credential-form-error')?.textContent ?? null;
  const fill = (label: string, username: string, password: string, url: string) => {
    type('credential-label', label);
    type('credential-username', username);
    type('credential-password', password);
    type('credential-url', url);
  };

  async function openForm(answers: Answers = {}) {
    await renderUnlocked([], answers);
    fireEvent.click(screen.getByText('Ajouter'));
  }

  test.each<[string, string]>([
    ['', 'secret'],
    ['   ', 'secret'],
    ['GitHub', ''],
    ['GitHub', ' \t '],
  ])('label %j, password %j: "Nom et mot de passe requis." and nothing sent', async (label, password) => {
    await openForm();
    fill(label, 'moi', password, '');
    fireEvent.click(submitButton());
    await settle();
    expect(formError()).toBe('Nom et mot de passe requis.');
    expect(bridge.callsOf('vault_save_credential')).toStrictEqual([]);
    expect(queryId('credential-form')).not.toBeNull();
  });

  test.each<[string, string, string | null]>([
    ['secret', '', null],
    ['  deux espaces  ', '   ', null],
    ['\tonglet ', ' https://github.com/login ', 'https://github.com/login'],
    [' a b ', 'intranet', 'intranet'],
  ])('the password %j is sent as typed, the other fields trimmed (URL %j)', async (password, url, sentUrl) => {
    let stored: Credential[] = [];
    await openForm({
      vault_get_credentials: () => stored,
      vault_save_credential: (a) => {
        stored = [makeCred('new', { label: a.label as string })];
        return null;
      },
    });
    fill('  GitHub ', ' moi@example.org ', password, url);
    fireEvent.click(submitButton());
    await settle();
    expect(bridge.callsOf('vault_save_credential')).toStrictEqual([
      { label: 'GitHub', username: 'moi@example.org', password, url: sentUrl, projectId: null },
    ]);
    expect(bridge.callsOf('vault_get_credentials')).toHaveLength(2);
    expect(queryId('credential-form')).toBeNull();
    expect(cardIds()).toStrictEqual(['new']);
  });

  test('the typed password never stands in the markup', async () => {
    await openForm();
    fill('GitHub', 'moi', 'Tr0ub4dor-3', '');
    fireEvent.click(byId('credential-password-toggle'));
    expect(byId('credential-password').type).toBe('text');
    expect(document.documentElement.outerHTML).not.toContain('Tr0ub4dor-3');
  });

  test('a failed save shows the native text after French words and keeps the form as typed; Enter again while saving sends once', async () => {
    const second = deferred();
    let calls = 0;
    await openForm({
      vault_save_credential: () => (++calls === 1 ? Promise.reject('database is locked') : second.promise),
    });
    fill('GitHub', 'moi', 'secret', '');
    fireEvent.click(submitButton());
    await settle();
    expect(formError()).toBe('database is locked');
    expect([byId('credential-label').value, byId('credential-password').value]).toStrictEqual(['GitHub', 'secret']);
    expect(submitButton().disabled).toBe(false);

    fireEvent.click(submitButton());
    expect(submitButton().textContent).toBe('Sauvegarde...');
    expect(submitButton().disabled).toBe(true);
    fireEvent.submit(byId('credential-label').form!);
    expect(calls).toBe(2);
    await act(async () => second.reject(new Error('disk I/O error')));
    expect(formError()).toBe('disk I/O error');
  });

  test('opens with the label focused; the panel keeps it, the backdrop, "Annuler" and the X close it', async () => {
    await openForm();
    for (const close of [() => byId('credential-form'), () => screen.getByText('Annuler'), () => byId('credential-form-close')]) {
      expect(document.activeElement).toBe(byId('credential-label'));
      type('credential-label', 'GitHub');
      fireEvent.click(screen.getByText('Mot de passe'));
      expect(queryId('credential-form')).not.toBeNull();
      fireEvent.click(close());
      expect(queryId('credential-form')).toBeNull();
      fireEvent.click(screen.getByText('Ajouter le premier'));
      expect(byId('credential-label').value).toBe('');
    }
    expect(bridge.callsOf('vault_save_credential')).toStrictEqual([]);
  });
});

describe('a native lock', () => {
  const locked = reject('Vault is locked. Unlock it first.');

  test.each<[string, () => Promise<void>]>([
    [
      'the lock event',
      async () => {
        await act(async () => bridge.emit('vault-locked'));
      },
    ],
    [
      'a copy refused as locked',
      async () => {
        fireEvent.click(screen.getByTestId('credential-copy'));
        await settle();
      },
    ],
    [
      'a save refused as locked',
      async () => {
        fireEvent.click(screen.getByText('Ajouter'));
        type('credential-label', 'GitHub');
        type('credential-password', 'secret');
        fireEvent.click(byId('credential-submit'));
        await settle();
      },
    ],
  ])('%s shows the unlock form in place of the list and its form', async (_, lock) => {
    await renderUnlocked([makeCred('a')], { vault_get_password: locked, vault_save_credential: locked });
    await lock();
    expect(queryId('credentials-locked')).not.toBeNull();
    expect(queryId('credentials-tab')).toBeNull();
    expect(queryId('credential-form')).toBeNull();
    expect(bridge.callsOf('copy_to_clipboard')).toStrictEqual([]);

    await unlock();
    expect(cardIds()).toStrictEqual(['a']);
    expect(bridge.callsOf('vault_unlock')).toHaveLength(2);
  });
});
