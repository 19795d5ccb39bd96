import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { BridgeEvent } from '../api/bridge';
import type { Clip, Project } from '../api/types';
import { makeClip, makeProject } from '../test/fixtures';
import { pageTitles, type PageId } from '../lib/ui';
import { useClipStore } from '../stores/clipStore';
import { useProjectStore } from '../stores/projectStore';
import { useToastStore } from '../stores/toastStore';
import App from './App';
import { answerConfirms } from '../test/confirm';

// The native side as the page sees it: commands answered from a table, events delivered by name.
const native = vi.hoisted(() => ({
  calls: [] as [string, unknown][],
  answers: {} as Record<string, (args: Record<string, unknown>) => unknown>,
  listeners: new Map<string, ((e: BridgeEvent) => void)[]>(),
}));

vi.mock('../api/bridge', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../api/bridge')>();
  const invoke = (name: string, args: Record<string, unknown> = {}) => {
    native.calls.push([name, args]);
    const answer = native.answers[name];
    try {
      return Promise.resolve(answer ? answer(args) : null);
    } catch (e) {
      return Promise.reject(e);
    }
  };
  return {
    ...actual,
    invoke,
    hideCurrentWindow: () => invoke('plugin:window|hide', { label: 'main' }),
    listen: (event: string, handler: (e: BridgeEvent) => void) => {
      native.listeners.set(event, [...(native.listeners.get(event) ?? []), handler]);
      return Promise.resolve(() => undefined);
    },
  };
});

const initial = {
  clips: useClipStore.getState(),
  projects: useProjectStore.getState(),
  toasts: useToastStore.getState(),
};

const clip = makeClip;

function project(id: string, name: string): Project {
  return makeProject(id, { name });
}

let settings: Record<string, string | null>;
let storedClips: Clip[];
let storedProjects: Project[];

beforeEach(() => {
  useClipStore.setState(initial.clips, true);
  useProjectStore.setState(initial.projects, true);
  useToastStore.setState(initial.toasts, true);
  native.calls = [];
  native.listeners = new Map();
  settings = { auto_paste: 'true', onboarding_done: 'true' };
  storedClips = [clip('c1'), clip('c2')];
  storedProjects = [project('inbox', 'Inbox'), project('p1', 'Work')];
  native.answers = {
    get_setting: ({ key }) => settings[String(key)] ?? null,
    get_clips: () => storedClips,
    search_clips: () => [],
    get_projects: () => storedProjects,
    create_project: ({ name, color }) => ({ ...project('p2', String(name)), color }),
    get_vault_folders: () => ['General'],
    get_vault_items: () => [],
  };
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const callsOf = (name: string) => native.calls.filter(([n]) => n === name).map(([, args]) => args);
const names = () => native.calls.map(([n]) => n);

function emit(event: string, payload: unknown = null) {
  const handlers = native.listeners.get(event) ?? [];
  expect(handlers).toHaveLength(1);
  act(() => handlers[0]({ event, id: 1, payload }));
}

async function start() {
  render(<App />);
  await waitFor(() => expect(native.listeners.has('navigate-to-settings')).toBe(true));
  await waitFor(() => expect(useClipStore.getState().clips.length).toBe(storedClips.length));
}

const title = () => screen.getByRole('banner').querySelector('h1')?.textContent;

describe('start', () => {
  test('loads the projects and, through the history page, every clip once; four settings are read', async () => {
    await start();
    await waitFor(() => expect(callsOf('get_setting')).toHaveLength(4));
    expect(callsOf('get_projects')).toStrictEqual([{}]);
    expect(callsOf('get_clips')).toStrictEqual([{ projectId: null, limit: 500 }]);
    // The shell's own two, and the two of the history page's AI banner.
    expect(callsOf('get_setting').map((a) => (a as { key: string }).key).sort()).toStrictEqual([
      'auto_paste',
      'claude_api_key',
      'ollama_url',
      'onboarding_done',
    ]);
    expect(title()).toBe('Historique');
  });

  test.each([
    [null, true],
    ['', true],
    ['true', false],
  ])('onboarding_done %j shows the onboarding: %s', async (value, shown) => {
    settings.onboarding_done = value;
    await start();
    await waitFor(() => expect(callsOf('get_setting')).toHaveLength(4));
    await act(async () => undefined);
    expect(screen.queryByTestId('onboarding') !== null).toBe(shown);
  });

  test('settings that cannot be read keep auto paste on and the onboarding hidden', async () => {
    native.answers.get_setting = () => {
      throw new Error('database is locked');
    };
    await start();
    emit('quick-paste-activated');
    fireEvent.click(screen.getByText('content c1'));
    await waitFor(() => expect(names()).toContain('simulate_paste'));
    expect(screen.queryByTestId('onboarding')).toBeNull();
  });
});

describe('quick-paste overlay opening', () => {
  test('the shortcut\'s event draws the overlay and focuses its field within its own task', async () => {
    await start();
    const [handler] = native.listeners.get('quick-paste-activated') ?? [];
    // Outside act(), which would flush any update that was only scheduled.
    const actEnvironment = (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT;
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
    try {
      handler({ event: 'quick-paste-activated', id: 1, payload: null });
      expect(document.activeElement).toBe(screen.getByTestId('overlay-search-input'));
    } finally {
      (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = actEnvironment;
    }
  });
});

describe('quick-paste overlay closing', () => {
  async function copyInOverlay() {
    emit('quick-paste-activated');
    const overlay = screen.getByTestId('quick-paste-overlay');
    fireEvent.click(within(overlay).getByText('content c2'));
    await waitFor(() => expect(screen.queryByTestId('quick-paste-overlay')).toBeNull(), { timeout: 2000 });
  }

  test.each([
    [null, true],
    ['true', true],
    ['yes', true],
    ['false', false],
  ])('auto_paste %j: a copy hides the window, then pastes: %s', async (value, pastes) => {
    settings.auto_paste = value;
    await start();
    await copyInOverlay();
    await waitFor(() => expect(names()).toContain('plugin:window|hide'));
    await act(async () => undefined);
    const road = names().filter((n) => ['copy_to_clipboard', 'plugin:window|hide', 'simulate_paste'].includes(n));
    expect(road).toStrictEqual(
      pastes
        ? ['copy_to_clipboard', 'plugin:window|hide', 'simulate_paste']
        : ['copy_to_clipboard', 'plugin:window|hide'],
    );
    expect(callsOf('copy_to_clipboard')).toStrictEqual([{ content: 'content c2' }]);
    expect(callsOf('plugin:window|hide')).toStrictEqual([{ label: 'main' }]);
  });

  test('the paste waits for the hide to answer, and follows even when hiding fails', async () => {
    let refuse!: (e: Error) => void;
    native.answers['plugin:window|hide'] = () => new Promise((_, reject) => (refuse = reject));
    await start();
    await copyInOverlay();
    await waitFor(() => expect(names()).toContain('plugin:window|hide'));
    expect(names()).not.toContain('simulate_paste');
    await act(async () => refuse(new Error('no window')));
    await waitFor(() => expect(names()).toContain('simulate_paste'));
  });

  test('Escape without a copy hides the window and pastes nothing; the page stays', async () => {
    await start();
    fireEvent.click(screen.getByTestId('nav-settings'));
    emit('quick-paste-activated');
    fireEvent.keyDown(screen.getByTestId('overlay-search-input'), { key: 'Escape' });
    expect(screen.queryByTestId('quick-paste-overlay')).toBeNull();
    await waitFor(() => expect(names()).toContain('plugin:window|hide'));
    await act(async () => undefined);
    expect(names()).not.toContain('simulate_paste');
    expect(title()).toBe('Parametres');
  });

  test('a copy no clipboard takes shows an error, keeps the overlay and neither hides nor pastes', async () => {
    native.answers.copy_to_clipboard = () => {
      throw new Error('no display');
    };
    Object.defineProperty(navigator, 'clipboard', {
      value: { writeText: () => Promise.reject(new Error('not allowed')) },
      configurable: true,
    });
    await start();
    emit('quick-paste-activated');
    fireEvent.click(within(screen.getByTestId('quick-paste-overlay')).getByText('content c2'));
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => t.type)).toStrictEqual(['error']));
    // The overlay's own tests hold that it stays open; here, the shell is never told of a copy.
    expect(names()).not.toContain('plugin:window|hide');
    fireEvent.keyDown(screen.getByTestId('overlay-search-input'), { key: 'Escape' });
    await waitFor(() => expect(names()).toContain('plugin:window|hide'));
    await act(async () => undefined);
    expect(names()).not.toContain('simulate_paste');
  });

  test('a second close after the window was hidden hides nothing more', async () => {
    await start();
    await copyInOverlay();
    await waitFor(() => expect(names()).toContain('simulate_paste'));
    const before = native.calls.length;
    fireEvent.keyDown(window, { key: 'Escape' });
    await act(async () => undefined);
    expect(native.calls.slice(before).map(([n]) => n)).toStrictEqual([]);
  });
});

describe('navigation', () => {
  test('the sidebar switches pages, each showing its title', async () => {
    await start();
    const sidebar = screen.getByTestId('sidebar');
    const clicks: [() => HTMLElement, PageId][] = [
      [() => screen.getByTestId('nav-pinned'), 'pinned'],
      [() => within(sidebar).getByText('Coffre'), 'vault'],
      [() => within(sidebar).getByText('Automations'), 'automations'],
      [() => within(sidebar).getAllByText('Projets')[0], 'projects'],
      [() => screen.getByTitle('Statistiques'), 'stats'],
      [() => screen.getByTestId('nav-settings'), 'settings'],
      [() => screen.getByTestId('nav-clips'), 'clips'],
    ];
    for (const [target, page] of clicks) {
      fireEvent.click(target());
      expect(title()).toBe(pageTitles[page]);
    }
  });

  test('a navigation event shows its page and then the window', async () => {
    await start();
    emit('navigate-to-vault');
    expect(title()).toBe('Coffre');
    // The vault page's own reads follow its first render.
    expect(names().filter((n) => !n.startsWith('get_vault_')).pop()).toBe('show_main_window');
  });

  test('Escape returns to the history from any page, even from inside a field', async () => {
    await start();
    fireEvent.click(screen.getByTestId('nav-settings'));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(title()).toBe('Historique');
    fireEvent.click(screen.getByTestId('nav-pinned'));
    fireEvent.click(screen.getByTitle('Nouveau projet'));
    fireEvent.keyDown(screen.getByTestId('new-project-input'), { key: 'Escape' });
    expect(title()).toBe('Historique');
  });

  test('a project row selects the project and loads its clips; Historique clears it', async () => {
    await start();
    fireEvent.click(screen.getByTestId('nav-pinned'));
    fireEvent.click(screen.getByText('Work'));
    expect(title()).toBe('Historique');
    expect(useProjectStore.getState().selectedProjectId).toBe('p1');
    fireEvent.click(screen.getByText('Inbox'));
    expect(useProjectStore.getState().selectedProjectId).toBe('inbox');
    fireEvent.click(screen.getByTestId('nav-clips'));
    expect(useProjectStore.getState().selectedProjectId).toBeNull();
    expect(callsOf('get_clips').map((a) => (a as { projectId: unknown }).projectId)).toStrictEqual([
      null,
      'p1',
      'inbox',
      null,
    ]);
  });

  test.each<[string, PageId, () => HTMLElement, string | null]>([
    ['another project, on the history page', 'clips', () => screen.getByText('Work'), 'p1'],
    ['another project, from another page', 'pinned', () => screen.getByText('Work'), 'p1'],
    ['the current row, on the history page', 'clips', () => screen.getByTestId('nav-clips'), null],
    ['the current row, from another page', 'pinned', () => screen.getByTestId('nav-clips'), null],
  ])('a click on %s loads its clips exactly once', async (_, from, row, projectId) => {
    await start();
    if (from !== 'clips') fireEvent.click(screen.getByTestId(`nav-${from}`));
    const before = callsOf('get_clips').length;
    fireEvent.click(row());
    await act(async () => undefined);
    expect(callsOf('get_clips').slice(before)).toStrictEqual([{ projectId, limit: 500 }]);
  });
});

describe('badges', () => {
  test.each([
    [0, null],
    [1, '1'],
    [999, '999'],
    [1000, '999+'],
  ])('%i clips in the store: history badge %j', async (n, badge) => {
    storedClips = Array.from({ length: Math.min(n, 500) }, (_, i) => clip(`c${i}`));
    await start();
    act(() => useClipStore.setState({ clips: Array.from({ length: n }, (_, i) => clip(`x${i}`)) }));
    const history = screen.getByTestId('nav-clips');
    expect(history.textContent).toBe(badge === null ? 'Historique' : `Historique${badge}`);
  });

  test('the Projets badge counts projects other than the Inbox, and is absent with the Inbox alone', async () => {
    storedProjects = [project('inbox', 'Inbox')];
    await start();
    const projectsLink = () => within(screen.getByTestId('sidebar')).getAllByText('Projets')[0].closest('button')!;
    expect(projectsLink().textContent).toBe('Projets');
    act(() => useProjectStore.setState({ projects: [project('inbox', 'Inbox'), project('a', 'A'), project('b', 'B')] }));
    expect(projectsLink().textContent).toBe('Projets2');
  });
});

describe('new project field', () => {
  test('Enter creates the trimmed name and closes the field; blank Enter does nothing', async () => {
    await start();
    fireEvent.click(screen.getByTitle('Nouveau projet'));
    const field = screen.getByTestId('new-project-input');
    expect(document.activeElement).toBe(field);
    fireEvent.keyDown(field, { key: 'Enter' });
    fireEvent.change(field, { target: { value: '   ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(callsOf('create_project')).toStrictEqual([]);
    fireEvent.change(field, { target: { value: '  Client X  ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await waitFor(() => expect(screen.queryByTestId('new-project-input')).toBeNull());
    expect(callsOf('create_project')).toMatchObject([{ name: 'Client X' }]);
    expect(screen.getByText('Client X')).toBeTruthy();
  });

  test('Enter again, or a held Enter, while the creation is in flight makes no second project', async () => {
    let answer: (p: Project) => void = () => undefined;
    native.answers.create_project = ({ name }) =>
      new Promise<Project>((resolve) => {
        answer = resolve;
      }).then((p) => ({ ...p, name: String(name) }));
    await start();
    fireEvent.click(screen.getByTitle('Nouveau projet'));
    const field = screen.getByTestId('new-project-input');
    fireEvent.change(field, { target: { value: 'Client X' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    fireEvent.keyDown(field, { key: 'Enter', repeat: true });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(callsOf('create_project')).toHaveLength(1);
    await act(async () => answer(project('p2', 'Client X')));
    await waitFor(() => expect(screen.queryByTestId('new-project-input')).toBeNull());
    expect(callsOf('create_project')).toHaveLength(1);

    // Once answered, the next creation goes through.
    native.answers.create_project = ({ name }) => project('p3', String(name));
    fireEvent.click(screen.getByTitle('Nouveau projet'));
    fireEvent.change(screen.getByTestId('new-project-input'), { target: { value: 'Client Y' } });
    fireEvent.keyDown(screen.getByTestId('new-project-input'), { key: 'Enter' });
    await waitFor(() => expect(callsOf('create_project')).toHaveLength(2));
  });

  test.each([
    ['   ', 'Le nom de projet ne peut pas etre vide.'],
    ['work ', 'Le nom de projet "work" est deja pris.'],
    ['é'.repeat(61), 'Le nom de projet est trop long : 60 caracteres au plus.'],
  ])('%j is refused in French beside the field, and nothing is sent', async (text, refusal) => {
    await start();
    fireEvent.click(screen.getByTitle('Nouveau projet'));
    const field = screen.getByTestId('new-project-input');
    fireEvent.change(field, { target: { value: text } });
    await act(async () => fireEvent.keyDown(field, { key: 'Enter' }));
    expect(callsOf('create_project')).toStrictEqual([]);
    expect(screen.getByText(refusal)).toBeTruthy();
    expect((screen.getByTestId('new-project-input') as HTMLInputElement).value).toBe(text);
  });

  test('a failed creation shows its message for 4000 ms beside the store toast', async () => {
    native.answers.create_project = () => {
      throw new Error('UNIQUE constraint failed');
    };
    await start();
    vi.useFakeTimers();
    fireEvent.click(screen.getByTitle('Nouveau projet'));
    const field = screen.getByTestId('new-project-input');
    fireEvent.change(field, { target: { value: 'Dup' } });
    await act(async () => fireEvent.keyDown(field, { key: 'Enter' }));
    expect(screen.getByText('create failed')).toBeTruthy();
    expect(useToastStore.getState().toasts.map((t) => t.message)).toContain('Erreur lors de la création du projet');
    expect(screen.getByTestId('new-project-input')).toBeTruthy();
    act(() => vi.advanceTimersByTime(3999));
    expect(screen.queryByText('create failed')).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText('create failed')).toBeNull();
  });

  test('leaving the field closes it only while it is blank; Escape closes and clears it', async () => {
    await start();
    fireEvent.click(screen.getByTitle('Nouveau projet'));
    fireEvent.change(screen.getByTestId('new-project-input'), { target: { value: 'Half' } });
    fireEvent.blur(screen.getByTestId('new-project-input'));
    expect(screen.getByTestId('new-project-input')).toBeTruthy();
    fireEvent.keyDown(screen.getByTestId('new-project-input'), { key: 'Escape' });
    expect(screen.queryByTestId('new-project-input')).toBeNull();
    fireEvent.click(screen.getByTitle('Nouveau projet'));
    expect((screen.getByTestId('new-project-input') as HTMLInputElement).value).toBe('');
    fireEvent.blur(screen.getByTestId('new-project-input'));
    expect(screen.queryByTestId('new-project-input')).toBeNull();
  });
});

describe('project rows', () => {
  function rowOf(name: string) {
    return screen.getByText(name).closest('[role="button"]') as HTMLElement;
  }

  async function editWork(text: string, confirmWith: 'Enter' | 'button') {
    fireEvent.mouseEnter(rowOf('Work'));
    fireEvent.click(within(rowOf('Work')).getByTitle('Renommer'));
    const field = screen.getByDisplayValue('Work');
    fireEvent.change(field, { target: { value: text } });
    if (confirmWith === 'Enter') fireEvent.keyDown(field, { key: 'Enter' });
    else fireEvent.click(screen.getByTitle('Valider'));
    await act(async () => undefined);
  }

  test.each([
    ['Work', 'Enter'],
    ['  Work ', 'button'],
  ] as const)('renaming to %j sends nothing', async (text, how) => {
    await start();
    await editWork(text, how);
    expect(callsOf('rename_project')).toStrictEqual([]);
    expect(screen.getByText('Work')).toBeTruthy();
  });

  test.each([
    ['   ', 'Enter', 'Le nom de projet ne peut pas etre vide.'],
    [' inbox', 'button', 'Le nom de projet "inbox" est deja pris.'],
    ['w'.repeat(61), 'Enter', 'Le nom de projet est trop long : 60 caracteres au plus.'],
  ] as const)('renaming to %j is refused in French and the field stays', async (text, how, refusal) => {
    await start();
    await editWork(text, how);
    expect(callsOf('rename_project')).toStrictEqual([]);
    expect(useToastStore.getState().toasts.map((t) => t.message)).toStrictEqual([refusal]);
    expect(screen.getByDisplayValue(text, { normalizer: (v) => v })).toBeTruthy();
  });

  test('a long name is cut with an ellipsis and shown whole on hover', async () => {
    storedProjects = [project('inbox', 'Inbox'), project('p1', 'Work'), project('p2', 'L'.repeat(10_000))];
    await start();
    const name = screen.getByText('L'.repeat(10_000));
    expect([name.title, name.classList.contains('truncate'), name.classList.contains('min-w-0')]).toStrictEqual([
      'L'.repeat(10_000),
      true,
      true,
    ]);
  });

  test('renaming sends the trimmed name and does not select the row', async () => {
    await start();
    await editWork('  Home ', 'button');
    expect(callsOf('rename_project')).toStrictEqual([{ id: 'p1', name: 'Home' }]);
    expect(screen.getByText('Home')).toBeTruthy();
    expect(useProjectStore.getState().selectedProjectId).toBeNull();
  });

  test('Escape in the edit field ends it without change', async () => {
    await start();
    fireEvent.mouseEnter(rowOf('Work'));
    fireEvent.click(within(rowOf('Work')).getByTitle('Renommer'));
    fireEvent.change(screen.getByDisplayValue('Work'), { target: { value: 'Other' } });
    fireEvent.keyDown(screen.getByDisplayValue('Other'), { key: 'Escape' });
    expect(screen.getByText('Work')).toBeTruthy();
    expect(callsOf('rename_project')).toStrictEqual([]);
  });

  test.each([
    [false, []],
    [true, [{ id: 'p1' }]],
  ])('delete asks "Supprimer \\"Work\\" ?"; accepted %s', async (accept, sent) => {
    const ask = answerConfirms(accept);
    await start();
    fireEvent.mouseEnter(rowOf('Work'));
    fireEvent.click(within(rowOf('Work')).getByTitle('Supprimer'));
    expect(ask).toStrictEqual(['Supprimer "Work" ?']);
    await act(async () => undefined);
    expect(callsOf('delete_project')).toStrictEqual(sent);
    expect(useProjectStore.getState().selectedProjectId).toBeNull();
  });

  test('the Inbox row is read-only: no rename or delete actions', async () => {
    await start();
    fireEvent.mouseEnter(rowOf('Inbox'));
    expect(within(rowOf('Inbox')).queryByTitle('Renommer')).toBeNull();
    expect(within(rowOf('Inbox')).queryByTitle('Supprimer')).toBeNull();
  });
});

describe('top bar', () => {
  test('every change of the search text runs at once: searches, and a blank text reloads', async () => {
    await start();
    act(() => useProjectStore.setState({ selectedProjectId: 'p1' }));
    const field = screen.getByTestId('topbar-search');
    for (const text of ['a', 'ab', 'abc', '  ']) fireEvent.change(field, { target: { value: text } });
    expect(callsOf('search_clips')).toStrictEqual([
      { query: 'a', projectId: 'p1' },
      { query: 'ab', projectId: 'p1' },
      { query: 'abc', projectId: 'p1' },
    ]);
    expect(callsOf('get_clips').slice(-1)[0]).toStrictEqual({ projectId: 'p1', limit: 500 });
  });

  test('the clear button empties the field, reloads and focuses it; a page change empties it', async () => {
    await start();
    const field = screen.getByTestId('topbar-search') as HTMLInputElement;
    fireEvent.change(field, { target: { value: 'x' } });
    fireEvent.click(screen.getByTitle('Effacer'));
    expect(field.value).toBe('');
    expect(document.activeElement).toBe(field);
    expect(callsOf('get_clips')).toHaveLength(2);
    fireEvent.change(field, { target: { value: 'y' } });
    fireEvent.click(screen.getByTestId('nav-pinned'));
    expect(screen.queryByTestId('topbar-search')).toBeNull();
    fireEvent.click(screen.getByTestId('nav-clips'));
    expect((screen.getByTestId('topbar-search') as HTMLInputElement).value).toBe('');
  });

  test.each([
    [{ ctrlKey: true }, true],
    [{ metaKey: true }, true],
    [{}, false],
  ])('k with %j focuses the search: %s', async (mods, focuses) => {
    await start();
    const event = new KeyboardEvent('keydown', { key: 'k', bubbles: true, cancelable: true, ...mods });
    act(() => void document.body.dispatchEvent(event));
    expect(document.activeElement === screen.getByTestId('topbar-search')).toBe(focuses);
    expect(event.defaultPrevented).toBe(focuses);
  });

  test('the help popover shows the tips of the page and closes on a press outside it', async () => {
    await start();
    fireEvent.click(screen.getByTestId('nav-settings'));
    fireEvent.click(screen.getByTitle('Aide et tips'));
    const popover = screen.getByRole('dialog', { name: 'Parametres — configuration' });
    expect(within(popover).getAllByRole('listitem')).toHaveLength(4);
    fireEvent.mouseDown(popover);
    expect(screen.queryByRole('dialog')).not.toBeNull();
    fireEvent.mouseDown(screen.getByTestId('sidebar'));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

// The drag-and-drop kit keeps its own live region with the same role.
const toastsShown = () => screen.queryAllByRole('status').filter((el) => within(el).queryByTitle('Fermer'));

describe('toasts', () => {
  test('the viewport shows each toast with its close button, oldest on top', async () => {
    await start();
    act(() => {
      useToastStore.getState().show('saved');
      useToastStore.getState().show('broken', 'error');
    });
    const shown = toastsShown();
    expect(shown.map((t) => t.textContent)).toStrictEqual(['saved', 'broken']);
    fireEvent.click(within(shown[0]).getByTitle('Fermer'));
    expect(toastsShown().map((t) => t.textContent)).toStrictEqual(['broken']);
  });

  test('an update-available event becomes a toast', async () => {
    await start();
    emit('update-available', { version: '1.6.0' });
    expect(toastsShown().map((t) => t.textContent)).toStrictEqual(['Mise a jour 1.6.0 disponible']);
  });
});

describe('native clip events', () => {
  test('clip-added puts the clip at the top of the store, and the badge follows', async () => {
    await start();
    emit('clip-added', clip('new', { content: 'fresh' }));
    expect(useClipStore.getState().clips.map((c) => c.id)).toStrictEqual(['new', 'c1', 'c2']);
    expect(screen.getByTestId('nav-clips').textContent).toBe('Historique3');
  });
});
