import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Clip, Project } from '../../api/types';
import { projectPalette, TEXT_DISPLAY_LIMIT } from '../../lib/ui';
import { useClipStore } from '../../stores/clipStore';
import { useProjectStore } from '../../stores/projectStore';
import { useToastStore } from '../../stores/toastStore';
import { installFakeBridge, type FakeAnswer, type FakeBridge } from '../../test/fakeBridge';
import { hugeText, makeClip, makeProject } from '../../test/fixtures';
import { ProjectsPage } from './ProjectsPage';
import { answerConfirms } from '../../test/confirm';

const initial = {
  clips: useClipStore.getState(),
  projects: useProjectStore.getState(),
  toasts: useToastStore.getState(),
};

let bridge: FakeBridge;

beforeEach(() => {
  useClipStore.setState(initial.clips, true);
  useProjectStore.setState(initial.projects, true);
  useToastStore.setState(initial.toasts, true);
  bridge = installFakeBridge();
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const inbox = makeProject('inbox', { name: 'Inbox', color: '#6366f1' });
const work = makeProject('work', { name: 'Travail', color: '#ec4899' });
const home = makeProject('home', { name: 'Maison', color: '#10b981' });

// `n` clips of project `p`, newest first.
const clipsOf = (p: string, n: number, over: Partial<Clip> = {}) =>
  Array.from({ length: n }, (_, i) => makeClip(`${p}-${i}`, { project_id: p, created_at: Date.now() - i * 60_000, ...over }));

function renderPage(projects: Project[], clips: Clip[] = []) {
  useProjectStore.setState({ projects });
  useClipStore.setState({ clips });
  return render(<ProjectsPage />);
}

/** Answers `create_project` as the native side does. */
const creating: FakeAnswer = (name, args) =>
  name === 'create_project' ? makeProject('new', { name: String(args.name), color: String(args.color) }) : null;

const row = (id: string) => screen.getByTestId(`project-row-${id}`);
const inRow = (id: string) => within(row(id));
const header = (id: string) => inRow(id).getByTestId('project-header');
const rowIds = () => screen.queryAllByTestId(/^project-row-/).map((r) => r.dataset.testid!.slice(12));
const expandedIds = () => rowIds().filter((id) => row(id).dataset.expanded === 'true');
/** Each recent clip's line and time. */
const recentLines = () =>
  screen.queryAllByTestId('project-recent-clip').map((li) => [...li.children].slice(1).map((el) => el.textContent));
const assigned = () => screen.getByTestId('projects-assigned').textContent;
const messages = () => useToastStore.getState().toasts.map((t) => t.message);
const press = (el: Element, key: string) => fireEvent.keyDown(el, { key });
const type = (el: Element, value: string) => fireEvent.change(el, { target: { value } });

describe('figures', () => {
  test('each row shows its count, latest time and dominant type; a project without clips shows only "0 clips"', () => {
    const now = Date.now();
    renderPage(
      [inbox, work, home],
      [
        makeClip('w1', { project_id: 'work', content_type: 'url', created_at: now - 5 * 60_000 }),
        makeClip('w2', { project_id: 'work', content_type: 'code', created_at: now - 10 * 60_000 }),
        makeClip('w3', { project_id: 'work', content_type: 'code', created_at: now - 20 * 60_000 }),
        makeClip('i1', { project_id: 'inbox', content_type: 'text', created_at: now - 3 * 3_600_000 }),
      ],
    );
    expect(rowIds()).toStrictEqual(['inbox', 'work', 'home']);
    const figures = (id: string) =>
      ['project-count', 'project-latest', 'project-dominant-type'].map((t) => inRow(id).queryByTestId(t)?.textContent ?? null);
    expect(figures('work')).toStrictEqual(['3 clips', '5 minutes ago', 'code']);
    expect(figures('inbox')).toStrictEqual(['1 clip', 'about 3 hours ago', 'text']);
    expect(figures('home')).toStrictEqual(['0 clips', null, null]);
    expect(assigned()).toBe('4 / 4 clips assignes');
  });

  test('with clips loaded under a project filter, the header and every count cover only those clips', async () => {
    const loaded = [...clipsOf('work', 2), makeClip('x')];
    bridge = installFakeBridge((name, args) => (name === 'get_clips' && args.projectId === 'work' ? loaded : null));
    renderPage([inbox, work, home], [...clipsOf('home', 4), ...clipsOf('work', 6)]);
    expect(assigned()).toBe('10 / 10 clips assignes');
    await act(() => useClipStore.getState().fetchClips('work'));
    expect(assigned()).toBe('2 / 3 clips assignes');
    expect(inRow('work').getByTestId('project-count').textContent).toBe('2 clips');
    expect(inRow('home').getByTestId('project-count').textContent).toBe('0 clips');
  });

  test('a clip added to the store counts at once', () => {
    renderPage([inbox, work], clipsOf('work', 1));
    act(() => useClipStore.getState().prependClips([makeClip('fresh', { project_id: 'work', content_type: 'json', created_at: Date.now() })]));
    expect(inRow('work').getByTestId('project-count').textContent).toBe('2 clips');
    expect(assigned()).toBe('2 / 2 clips assignes');
  });

  test('without projects the page says "Aucun projet."', () => {
    renderPage([], clipsOf('gone', 2));
    expect(screen.getByText('Aucun projet.')).toBeTruthy();
    expect(assigned()).toBe('2 / 2 clips assignes');
  });
});

describe('expanding', () => {
  test('7 clips list the 5 newest by their first line, then "+2 autres clips"', () => {
    const clips = clipsOf('work', 7).map((c, i) => ({ ...c, content: `line ${i}\nsecond line` }));
    renderPage([inbox, work], [makeClip('i', { project_id: 'inbox' }), ...clips]);
    expect(screen.queryByTestId('project-recent-clips')).toBeNull();
    fireEvent.click(header('work'));
    expect(expandedIds()).toStrictEqual(['work']);
    expect(inRow('work').getByText('Clips recents')).toBeTruthy();
    expect(recentLines()).toStrictEqual([
      ['line 0', 'less than a minute ago'],
      ['line 1', '1 minute ago'],
      ['line 2', '2 minutes ago'],
      ['line 3', '3 minutes ago'],
      ['line 4', '4 minutes ago'],
    ]);
    expect(screen.getByTestId('project-more-clips').textContent).toBe('+2 autres clips');
  });

  test('a secret clip of the project shows the mask, not its content', () => {
    renderPage([work], [makeClip('s', { project_id: 'work', is_secret: true, content: 'hunter2\nmore', created_at: Date.now() })]);
    fireEvent.click(header('work'));
    expect(recentLines()).toStrictEqual([['\u2022'.repeat(12), 'less than a minute ago']]);
    expect(screen.queryByText(/hunter2/)).toBeNull();
  });

  test('a clip of 5 MB on one line shows only the start of it', () => {
    renderPage([work], [makeClip('big', { project_id: 'work', content: hugeText(), created_at: Date.now() })]);
    fireEvent.click(header('work'));
    expect(recentLines()).toStrictEqual([[`${hugeText().slice(0, TEXT_DISPLAY_LIMIT)}\u2026`, 'less than a minute ago']]);
  });

  test('exactly 5 clips list all five and no overflow line', () => {
    renderPage([work], clipsOf('work', 5));
    fireEvent.click(header('work'));
    expect(recentLines()).toHaveLength(5);
    expect(screen.queryByTestId('project-more-clips')).toBeNull();
  });

  test('one row at a time: another header moves the expansion, the same header collapses it', () => {
    renderPage([inbox, work, home], clipsOf('work', 2));
    fireEvent.click(header('work'));
    fireEvent.click(header('home'));
    expect(expandedIds()).toStrictEqual(['home']);
    expect(inRow('home').getByText('Aucun clip dans ce projet.')).toBeTruthy();
    expect(recentLines()).toStrictEqual([]);
    fireEvent.click(header('home'));
    expect(expandedIds()).toStrictEqual([]);
  });

  test('the buttons of a row never expand it, and its header does nothing while it is renamed', () => {
    renderPage([work]);
    fireEvent.click(inRow('work').getByTitle('Renommer'));
    fireEvent.click(inRow('work').getByTestId('project-rename-input'));
    fireEvent.click(header('work'));
    expect(expandedIds()).toStrictEqual([]);
    fireEvent.click(inRow('work').getByTitle('Annuler'));
    fireEvent.click(inRow('work').getByTitle('Supprimer'));
    expect(rowIds()).toStrictEqual([]);
  });
});

describe('rename and delete', () => {
  test('the inbox row has neither a pencil nor a trash button', () => {
    renderPage([inbox, work]);
    for (const title of ['Renommer', 'Supprimer']) {
      expect(inRow('inbox').queryByTitle(title)).toBeNull();
      expect(inRow('work').getByTitle(title)).toBeTruthy();
    }
  });

  test('a name of spaces keeps the field and sends nothing; a real one is sent trimmed and ends renaming', () => {
    renderPage([inbox, work]);
    fireEvent.click(inRow('work').getByTitle('Renommer'));
    const field = inRow('work').getByTestId('project-rename-input') as HTMLInputElement;
    expect(field.value).toBe('Travail');
    expect(document.activeElement).toBe(field);
    type(field, '   ');
    press(field, 'Enter');
    fireEvent.click(inRow('work').getByTitle('Valider'));
    expect(inRow('work').getByTestId('project-rename-input')).toBe(field);
    expect(bridge.callsOf('rename_project')).toStrictEqual([]);
    type(field, '  Bureau ');
    press(field, 'Enter');
    expect(bridge.callsOf('rename_project')).toStrictEqual([{ id: 'work', name: 'Bureau' }]);
    expect(inRow('work').queryByTestId('project-rename-input')).toBeNull();
    expect(inRow('work').getByText('Bureau')).toBeTruthy();
  });

  test.each<[string, string, string | null]>([
    ['the name of another project', 'maison', 'Le nom de projet "maison" est deja pris.'],
    ['61 characters', 'y'.repeat(61), 'Le nom de projet est trop long : 60 caracteres au plus.'],
    ['its own name in other letters', 'TRAVAIL', null],
  ])('renaming to %s: %j', (_, typed, text) => {
    renderPage([inbox, work, home]);
    fireEvent.click(inRow('work').getByTitle('Renommer'));
    const field = inRow('work').getByTestId('project-rename-input');
    type(field, typed);
    press(field, 'Enter');
    expect(messages()).toStrictEqual(text === null ? [] : [text]);
    expect(bridge.callsOf('rename_project')).toStrictEqual(text === null ? [{ id: 'work', name: typed }] : []);
    expect(inRow('work').queryByTestId('project-rename-input') !== null).toBe(text !== null);
  });

  test('a long stored name is cut with an ellipsis and shown whole on hover', () => {
    const long = makeProject('long', { name: 'n'.repeat(10_000) });
    renderPage([inbox, long]);
    const name = inRow('long').getByTestId('project-name');
    expect(name.title).toBe(long.name);
    expect(name.className).toContain('truncate');
  });

  test.each<[string, (field: Element) => void]>([
    ['the X button', () => fireEvent.click(inRow('work').getByTitle('Annuler'))],
    ['Escape, which stays in the field', (field) => press(field, 'Escape')],
  ])('%s ends renaming without a change', (_, end) => {
    const windowKeys = vi.fn();
    window.addEventListener('keydown', windowKeys);
    renderPage([work]);
    fireEvent.click(inRow('work').getByTitle('Renommer'));
    const field = inRow('work').getByTestId('project-rename-input');
    type(field, 'Autre');
    end(field);
    window.removeEventListener('keydown', windowKeys);
    expect(inRow('work').queryByTestId('project-rename-input')).toBeNull();
    expect(inRow('work').getByText('Travail')).toBeTruthy();
    expect(bridge.callsOf('rename_project')).toStrictEqual([]);
    expect(windowKeys).not.toHaveBeenCalled();
  });

  test('the trash button deletes at once without a question; the clips keep their project in the store', () => {
    const confirm = answerConfirms(false);
    renderPage([inbox, work], clipsOf('work', 3));
    fireEvent.click(inRow('work').getByTitle('Supprimer'));
    expect(rowIds()).toStrictEqual(['inbox']);
    expect(bridge.callsOf('delete_project')).toStrictEqual([{ id: 'work' }]);
    expect(confirm).toStrictEqual([]);
    expect(bridge.callsOf('get_clips')).toStrictEqual([]);
    expect(assigned()).toBe('3 / 3 clips assignes');
  });
});

describe('creating', () => {
  const openBox = () => {
    fireEvent.click(screen.getByText('Nouveau projet'));
    return screen.getByTestId('project-create-name') as HTMLInputElement;
  };
  const swatch = (color: string) => screen.getByTitle(color);
  const chosen = () => screen.getAllByRole('radio').filter((r) => r.getAttribute('aria-checked') === 'true').map((r) => r.title);

  test('the box offers the palette with the first colour chosen and focuses its field', () => {
    renderPage([inbox]);
    expect(screen.queryByTestId('project-create-box')).toBeNull();
    const field = openBox();
    expect(document.activeElement).toBe(field);
    expect(field.placeholder).toBe('Nom du projet...');
    expect(screen.getAllByRole('radio').map((r) => r.title)).toStrictEqual([...projectPalette]);
    expect(chosen()).toStrictEqual([projectPalette[0]]);
    expect(swatch(projectPalette[0]).className).toContain('border-[#e1e1e6]');
    expect(swatch(projectPalette[1]).className).toContain('border-transparent');
  });

  test('a new project gets the swatch chosen last, even one a project has; the swatch stays for the next', async () => {
    bridge = installFakeBridge(creating);
    renderPage([inbox, work]);
    const field = openBox();
    fireEvent.click(swatch(projectPalette[4]));
    fireEvent.click(swatch(work.color));
    type(field, '  Vacances  ');
    await act(async () => void press(field, 'Enter'));
    expect(bridge.callsOf('create_project')).toStrictEqual([{ name: 'Vacances', color: work.color }]);
    expect(screen.queryByTestId('project-create-box')).toBeNull();
    expect(rowIds()).toStrictEqual(['inbox', 'work', 'new']);
    expect(openBox().value).toBe('');
    expect(chosen()).toStrictEqual([work.color]);
  });

  const refusal = () => screen.queryByTestId('project-create-error')?.textContent ?? null;
  test.each<[string, string, string]>([
    ['a blank name', '   ', 'Le nom de projet ne peut pas etre vide.'],
    ['the name of another project, in other letters', ' travail ', 'Le nom de projet "travail" est deja pris.'],
    ["the inbox's name", 'INBOX', 'Le nom de projet "INBOX" est deja pris.'],
    ['61 characters', 'é'.repeat(61), 'Le nom de projet est trop long : 60 caracteres au plus.'],
  ])('%s is refused in the box, by Enter or by "Creer", and nothing is sent', async (_, typed, text) => {
    renderPage([inbox, work]);
    const field = openBox();
    type(field, typed);
    await act(async () => void press(field, 'Enter'));
    expect(refusal()).toBe(text);
    await act(async () => void fireEvent.click(screen.getByText('Creer')));
    expect(refusal()).toBe(text);
    expect(bridge.callsOf('create_project')).toStrictEqual([]);
    expect([screen.getByTestId('project-create-box') !== null, field.value]).toStrictEqual([true, typed]);
  });

  test('a name of 60 characters is created, and the refusal shown before goes', async () => {
    bridge = installFakeBridge(creating);
    renderPage([inbox, work]);
    const field = openBox();
    type(field, 'Travail');
    await act(async () => void press(field, 'Enter'));
    expect(refusal()).not.toBeNull();
    type(field, 'x'.repeat(60));
    await act(async () => void press(field, 'Enter'));
    expect(bridge.callsOf('create_project')).toStrictEqual([{ name: 'x'.repeat(60), color: projectPalette[0] }]);
    expect(openBox() && refusal()).toBeNull();
  });

  test('"Annuler" and Escape close the box and keep the typed name; Escape stays in the field', () => {
    const windowKeys = vi.fn();
    window.addEventListener('keydown', windowKeys);
    renderPage([inbox]);
    type(openBox(), 'Brouillon');
    fireEvent.click(screen.getByText('Annuler'));
    expect(screen.queryByTestId('project-create-box')).toBeNull();
    const field = openBox();
    expect(field.value).toBe('Brouillon');
    press(field, 'Escape');
    window.removeEventListener('keydown', windowKeys);
    expect(screen.queryByTestId('project-create-box')).toBeNull();
    expect(windowKeys).not.toHaveBeenCalled();
    expect(bridge.callsOf('create_project')).toStrictEqual([]);
  });

  test('a failed creation keeps the box open with its name, and the store tells why', async () => {
    bridge = installFakeBridge((name) => {
      if (name === 'create_project') throw new Error('disk full');
      return null;
    });
    renderPage([inbox]);
    const field = openBox();
    type(field, 'Perdu');
    await act(async () => void fireEvent.click(screen.getByText('Creer')));
    expect(bridge.callsOf('create_project')).toHaveLength(1);
    expect(field.value).toBe('Perdu');
    expect(screen.getByTestId('project-create-box')).toBeTruthy();
    expect(messages()).toStrictEqual(['Erreur lors de la création du projet']);
    expect(rowIds()).toStrictEqual(['inbox']);
  });

  test('a second Enter before the answer makes no second project', async () => {
    let answer: (p: Project) => void = () => undefined;
    bridge = installFakeBridge((name) => (name === 'create_project' ? new Promise<Project>((r) => (answer = r)) : null));
    renderPage([inbox]);
    const field = openBox();
    type(field, 'Une fois');
    press(field, 'Enter');
    press(field, 'Enter');
    await act(async () => answer(makeProject('once', { name: 'Une fois' })));
    expect(bridge.callsOf('create_project')).toHaveLength(1);
    expect(rowIds()).toStrictEqual(['inbox', 'once']);
  });
});
