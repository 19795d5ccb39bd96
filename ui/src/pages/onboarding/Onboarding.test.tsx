import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { deferred } from '../../test/deferred';
import { installFakeBridge, type FakeAnswer, type FakeBridge } from '../../test/fakeBridge';
import { Onboarding } from './Onboarding';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

let bridge: FakeBridge;
let onDone: ReturnType<typeof vi.fn>;

const fail = (message: string) => () => {
  throw new Error(message);
};

async function show(answers: Record<string, FakeAnswer> = {}) {
  const table: Record<string, FakeAnswer> = { get_global_shortcut: () => 'Control+Shift+Space', ...answers };
  bridge = installFakeBridge((name, args) => table[name]?.(name, args) ?? null);
  onDone = vi.fn();
  render(<Onboarding onDone={onDone} />);
  await act(async () => undefined);
}

const nextButton = () => screen.getByTestId('onboarding-next') as HTMLButtonElement;
const backButton = () => screen.getByTestId('onboarding-back');
const currentStep = () => screen.getByRole('dialog').getAttribute('aria-label');
const saves = () => bridge.calls.filter(([name]) => name !== 'get_global_shortcut');
const keycaps = () => [...screen.getByTestId('hotkey-keycaps').querySelectorAll('kbd')].map((k) => k.textContent);
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const fieldTexts = () => ['Claude API Key', 'Notion API Key', 'Discord Webhook URL'].map((l) => field(l).value);

async function next() {
  fireEvent.click(nextButton());
  await act(async () => undefined);
}

async function back() {
  fireEvent.click(backButton());
  await act(async () => undefined);
}

function fillKeys(claude: string, notion: string, discord: string) {
  fireEvent.change(field('Claude API Key'), { target: { value: claude } });
  fireEvent.change(field('Notion API Key'), { target: { value: notion } });
  fireEvent.change(field('Discord Webhook URL'), { target: { value: discord } });
}

describe('the steps', () => {
  test('four steps with their progress; Retour on all but the first, Commencer on the last', async () => {
    await show();
    const seen: [string | null, string, string, string][] = [];
    for (let i = 0; i < 4; i++) {
      const width = screen.getByTestId('onboarding-progress').style.width;
      seen.push([currentStep(), width, backButton().textContent!, nextButton().textContent!]);
      if (i < 3) await next();
    }
    expect(seen).toStrictEqual([
      ['Bienvenue', '25%', 'Passer la configuration', 'Suivant'],
      ['Raccourci', '50%', 'Retour', 'Suivant'],
      ['Cles API', '75%', 'Retour', 'Suivant'],
      ['Pret', '100%', 'Retour', 'Commencer'],
    ]);
    const tips = [...screen.getAllByRole('listitem')].map((li) => li.textContent).filter((t) => t?.startsWith('›'));
    expect(tips).toStrictEqual([
      '›Tapez / dans Quick Paste pour acceder au Coffre de snippets',
      '›/uuid, /date, /time, /ts generent des valeurs a la volee',
      '›Les clips secrets sont masques et expirent automatiquement',
      '›Activez la sync dans Parametres pour partager entre machines',
    ]);
  });

  test('"Passer la configuration" closes at once and saves nothing', async () => {
    await show();
    fireEvent.click(screen.getByText('Passer la configuration'));
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(onDone.mock.calls[0]).toStrictEqual([]);
    expect(saves()).toStrictEqual([]);
  });

  test('Escape leaves the modal where it is', async () => {
    await show();
    await next();
    fireEvent.keyDown(window, { key: 'Escape', code: 'Escape' });
    expect(currentStep()).toBe('Raccourci');
    expect(onDone).not.toHaveBeenCalled();
  });
});

describe('the shortcut step', () => {
  test.each<[string, FakeAnswer, string[], string]>([
    ['the stored shortcut', () => 'Alt+Shift+K', ['Alt', 'Shift', 'K'], 'Alt+Shift+K'],
    ['the default when the read fails', fail('no shortcut'), ['Ctrl', 'Shift', 'Space'], 'Control+Shift+Space'],
  ])('shows %s and, unchanged, sends it on leaving', async (_, read, shown, sent) => {
    await show({ get_global_shortcut: read });
    await next();
    expect(keycaps()).toStrictEqual(shown);
    expect(saves()).toStrictEqual([]);
    await next();
    expect(saves()).toStrictEqual([['set_global_shortcut', { shortcut: sent }]]);
  });

  test('a recorded shortcut is kept until "Suivant", which waits for the save; back and forth sends it again', async () => {
    const answer = deferred();
    await show({ set_global_shortcut: () => answer.promise });
    await next();
    fireEvent.click(screen.getByText('Modifier'));
    fireEvent.keyDown(window, { key: 'p', code: 'KeyP', ctrlKey: true, altKey: true });
    expect(keycaps()).toStrictEqual(['Ctrl', 'Alt', 'P']);
    expect(saves()).toStrictEqual([]);

    await next();
    expect(saves()).toStrictEqual([['set_global_shortcut', { shortcut: 'Control+Alt+P' }]]);
    expect(currentStep()).toBe('Raccourci');
    expect(nextButton().disabled).toBe(false);
    await act(async () => answer.reject(new Error('the shortcut is already taken by another program')));
    expect(currentStep()).toBe('Cles API');

    await back();
    expect(keycaps()).toStrictEqual(['Ctrl', 'Alt', 'P']);
    await next();
    expect(saves().map(([, args]) => args)).toStrictEqual([{ shortcut: 'Control+Alt+P' }, { shortcut: 'Control+Alt+P' }]);
  });

  test('a shortcut recorded before the stored one is read stays', async () => {
    const read = deferred<string>();
    await show({ get_global_shortcut: () => read.promise });
    await next();
    fireEvent.click(screen.getByText('Modifier'));
    fireEvent.keyDown(window, { key: 'F9', code: 'F9', shiftKey: true });
    await act(async () => read.resolve('Alt+Shift+K'));
    expect(keycaps()).toStrictEqual(['Shift', 'F9']);
    await next();
    expect(saves()).toStrictEqual([['set_global_shortcut', { shortcut: 'Shift+F9' }]]);
  });
});

describe('the keys step', () => {
  async function atKeys(answers: Record<string, FakeAnswer> = {}) {
    await show(answers);
    await next();
    await next();
    bridge.calls.length = 0;
  }

  test.each<[string, [string, string, string], [string, string][]]>([
    ['nothing typed', ['', '', ''], []],
    ['only spaces', ['   ', '\t', ' \n '], []],
    ['only the Notion key', ['', 'ntn_42', ''], [['notion_api_key', 'ntn_42']]],
    [
      'all three, with blanks around',
      ['  sk-ant-api03-abc ', '\tntn_42', ' https://discord.com/api/webhooks/1/x  '],
      [
        ['claude_api_key', 'sk-ant-api03-abc'],
        ['notion_api_key', 'ntn_42'],
        ['discord_webhook_url', 'https://discord.com/api/webhooks/1/x'],
      ],
    ],
  ])('%s: stores exactly the filled keys, trimmed', async (_, texts, stored) => {
    await atKeys();
    fillKeys(...texts);
    await next();
    expect(saves()).toStrictEqual(stored.map(([key, value]) => ['set_setting', { key, value }]));
    expect(currentStep()).toBe('Pret');
  });

  test('the keys go out together; the step waits for all, ignores a failure, then empties the fields', async () => {
    const answers = [deferred(), deferred(), deferred()];
    const byKey: Record<string, number> = { claude_api_key: 0, notion_api_key: 1, discord_webhook_url: 2 };
    await atKeys({ set_setting: (_, args) => answers[byKey[String(args.key)]].promise });
    fillKeys('sk-ant-1', 'ntn_1', 'https://discord.com/api/webhooks/1/x');
    await next();
    expect(saves().map(([, args]) => args.key)).toStrictEqual(['claude_api_key', 'notion_api_key', 'discord_webhook_url']);
    await act(async () => answers[1].reject(new Error('the secrets store is locked')));
    await act(async () => answers[0].resolve(null));
    expect(currentStep()).toBe('Cles API');
    expect(fieldTexts()).toStrictEqual(['sk-ant-1', 'ntn_1', 'https://discord.com/api/webhooks/1/x']);
    await act(async () => answers[2].resolve(null));
    expect(currentStep()).toBe('Pret');
    await back();
    expect(fieldTexts()).toStrictEqual(['', '', '']);
  });

  test('while the keys are stored the button shows the work and a second click sends nothing', async () => {
    const answer = deferred();
    await atKeys({ set_setting: () => answer.promise });
    fillKeys('sk-ant-1', '', '');
    await next();
    expect(nextButton().disabled).toBe(true);
    expect(nextButton().textContent).toBe('Sauvegarde...');
    expect(nextButton().querySelector('.animate-spin')).not.toBeNull();
    await next();
    expect(saves()).toStrictEqual([['set_setting', { key: 'claude_api_key', value: 'sk-ant-1' }]]);
    await act(async () => answer.resolve(null));
    expect(currentStep()).toBe('Pret');
    expect(nextButton().disabled).toBe(false);
    expect(saves()).toHaveLength(1);
  });

  test.each<[string, number, string]>([
    ['the shortcut is', 1, 'set_global_shortcut'],
    ['the keys are', 2, 'set_setting'],
    ['onboarding_done is', 3, 'set_setting'],
  ])('while %s stored, "Retour" is disabled and moves nothing', async (_, stepIndex, command) => {
    const answer = deferred();
    await show({ [command]: () => answer.promise });
    for (let i = 0; i < stepIndex; i++) await next();
    if (stepIndex === 2) fillKeys('sk-ant-1', '', '');
    const before = currentStep();
    await next();
    expect((backButton() as HTMLButtonElement).disabled).toBe(true);
    await back();
    expect(currentStep()).toBe(before);
    await act(async () => answer.resolve(null));
    if (stepIndex < 3) {
      expect(currentStep()).toBe(['Bienvenue', 'Raccourci', 'Cles API', 'Pret'][stepIndex + 1]);
      expect((backButton() as HTMLButtonElement).disabled).toBe(false);
    } else {
      expect(onDone).toHaveBeenCalledTimes(1);
    }
  });

  test.each([['pas une url'], ['http://discord.com/api/webhooks/1/x'], ['https://']])(
    'a Discord address %j that no post could reach keeps the step, stores nothing and says why',
    async (discord) => {
      await atKeys();
      fillKeys('sk-ant-1', '', discord);
      await next();
      expect(currentStep()).toBe('Cles API');
      expect(saves().map(([name]) => name)).toStrictEqual([]);
      expect(screen.getByTestId('onboarding-keys-problem').textContent).toMatch(/^Adresse refusee : entrez une adresse https/);
      fillKeys('sk-ant-1', '', 'https://discord.com/api/webhooks/1/x');
      await next();
      expect(currentStep()).toBe('Pret');
      expect(screen.queryByTestId('onboarding-keys-problem')).toBeNull();
    },
  );

  test('typed keys survive "Retour" and coming back; nothing is stored on the way', async () => {
    await atKeys();
    fillKeys('sk-ant-1', '', 'https://discord.com/api/webhooks/1/x');
    await back();
    await next();
    expect(fieldTexts()).toStrictEqual(['sk-ant-1', '', 'https://discord.com/api/webhooks/1/x']);
    expect(saves().map(([name]) => name)).toStrictEqual(['set_global_shortcut']);
    expect(field('Claude API Key').type).toBe('password');
    expect(field('Notion API Key').type).toBe('password');
    expect(field('Discord Webhook URL').type).toBe('text');
  });
});

describe('the last step', () => {
  async function atReady(answers: Record<string, FakeAnswer>) {
    await show(answers);
    for (let i = 0; i < 3; i++) await next();
    bridge.calls.length = 0;
  }

  test('"Commencer" stores onboarding_done, reads "Demarrage..." meanwhile, then closes', async () => {
    const answer = deferred();
    await atReady({ set_setting: () => answer.promise });
    await next();
    expect(saves()).toStrictEqual([['set_setting', { key: 'onboarding_done', value: 'true' }]]);
    expect(nextButton().textContent).toBe('Demarrage...');
    expect(nextButton().disabled).toBe(true);
    expect(onDone).not.toHaveBeenCalled();
    await act(async () => answer.resolve(null));
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  test('a failure to store onboarding_done closes all the same', async () => {
    await atReady({ set_setting: fail('database is locked') });
    await next();
    expect(onDone).toHaveBeenCalledTimes(1);
  });
});
