import { DndContext, MouseSensor, useSensor, useSensors } from '@dnd-kit/core';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Clip } from '../../api/types';
import { installFakeBridge } from '../../test/fakeBridge';
import { hugeText, HUGE_TEXT_LENGTH, makeClip, makeProject } from '../../test/fixtures';
import { TEXT_DISPLAY_LIMIT } from '../../lib/ui';
import { useClipStore } from '../../stores/clipStore';
import { useProjectStore } from '../../stores/projectStore';
import { useToastStore } from '../../stores/toastStore';
import { ClipCard, type ClipCardProps } from './ClipCard';
import { answerConfirms } from '../../test/confirm';
import { ClipDragOverlay } from '../../shell/ClipDragOverlay';

// The native side as the page sees it: commands answered from a table; an answer that throws is a
// rejection with that value (the bridge rejects with the handler's error text).
const native = {
  calls: [] as [string, Record<string, unknown>][],
  answers: {} as Record<string, (args: Record<string, unknown>) => unknown>,
};

const initial = {
  clips: useClipStore.getState(),
  projects: useProjectStore.getState(),
  toasts: useToastStore.getState(),
};

/** What the native side answers today for the integrations that it does not carry yet. */
const notBuilt = (name: string) => () => {
  throw `unknown command: ${name}`;
};

let writeText: ReturnType<typeof vi.fn>;

beforeEach(() => {
  vi.useFakeTimers();
  useClipStore.setState(initial.clips, true);
  useProjectStore.setState(initial.projects, true);
  useToastStore.setState(initial.toasts, true);
  native.calls = installFakeBridge((name, args) => native.answers[name]?.(args) ?? null).calls;
  native.answers = {
    get_setting: () => null,
    notion_search_pages: notBuilt('notion_search_pages'),
    notion_append_clip: notBuilt('notion_append_clip'),
    discord_send_clip: notBuilt('discord_send_clip'),
    translate_clip: notBuilt('translate_clip'),
  };
  writeText = vi.fn(() => Promise.resolve());
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  Object.assign(window, { innerWidth: 1024, innerHeight: 768 });
});

afterEach(() => {
  cleanup();
  vi.clearAllTimers();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const callsOf = (name: string) => native.calls.filter(([n]) => n === name).map(([, args]) => args);

/** Lets pending answers arrive and time pass (by `ms`), inside act. */
async function pass(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

function renderCard(clip: Clip, over: Partial<ClipCardProps> = {}) {
  const props: ClipCardProps = { clip, isSelected: false, onClick: vi.fn(), ...over };
  const view = render(<ClipCard {...props} />);
  const card = screen.getByTestId(`clip-card-${clip.id}`);
  fireEvent.mouseEnter(card);
  return { ...view, card, props };
}

const action = (name: string) => screen.getByTestId(`clip-action-${name}`);
const queryAction = (name: string) => screen.queryByTestId(`clip-action-${name}`);
const tooltip = (name: string) => action(name).getAttribute('title');
const offeredActions = () =>
  Array.from(screen.getByTestId('clip-actions').querySelectorAll('[data-testid^="clip-action-"]')).map((el) =>
    el.getAttribute('data-testid')!.slice('clip-action-'.length),
  );

async function click(el: HTMLElement) {
  fireEvent.click(el);
  await pass();
}

function openMenu(card: HTMLElement, x = 100, y = 100) {
  fireEvent.contextMenu(card, { clientX: x, clientY: y });
  return screen.queryByTestId('context-menu');
}

const longText = 'This sentence is long enough to translate.';

describe('row', () => {
  test('carries its test id, calls onClick on a plain click, and no action click reaches it', async () => {
    const { card, props } = renderCard(makeClip('c1', { content: longText }));
    fireEvent.click(card);
    expect(props.onClick).toHaveBeenCalledTimes(1);
    const names = offeredActions();
    expect(names).toContain('translate');
    for (const name of names) await click(action(name));
    expect(props.onClick).toHaveBeenCalledTimes(1);
  });

  test('is memoised on its inputs', () => {
    expect((ClipCard as unknown as { $$typeof: symbol }).$$typeof).toBe(Symbol.for('react.memo'));
  });

  test.each([
    ['text', 'border-l-indigo-500', 'bg-indigo-500'],
    ['url', 'border-l-cyan-500', 'bg-cyan-500'],
    ['code', 'border-l-amber-500', 'bg-amber-500'],
    ['weird', 'border-l-indigo-500', 'bg-indigo-500'],
  ])('a %s clip has the border %s and the type badge %s', (type, border, badge) => {
    const { card } = renderCard(makeClip('c1', { content_type: type }));
    expect(card.className).toContain(border);
    const typeBadge = screen.getByTestId('badge-type');
    expect(typeBadge.textContent).toBe(type);
    expect(typeBadge.className).toContain(badge);
  });

  test('a secret clip has a red border and the SECRET badge', () => {
    const { card } = renderCard(makeClip('c1', { content_type: 'text', is_secret: true }));
    expect(card.className).toContain('border-l-red-500');
    expect(screen.getByTestId('badge-type').textContent).toBe('SECRET');
  });

  test('the action strip shows while hovered or selected, and is transparent otherwise', () => {
    const { card, rerender, props } = renderCard(makeClip('c1'));
    const strip = screen.getByTestId('clip-actions');
    expect(strip.className).toContain('opacity-100');
    fireEvent.mouseLeave(card);
    expect(strip.className).toMatch(/\bopacity-0\b/);
    expect(strip.className).toContain('pointer-events-none');
    rerender(<ClipCard {...props} isSelected />);
    expect(strip.className).toContain('opacity-100');
  });

  test('offers its buttons in order: copy, Notion, Discord, star, assign, delete for a short text', () => {
    renderCard(makeClip('c1', { content: 'short' }));
    expect(offeredActions()).toEqual(['copy', 'notion', 'discord', 'star', 'assign', 'delete']);
  });

  test('shows the first three lines of the content', () => {
    renderCard(makeClip('c1', { content: 'one\ntwo\nthree\nfour' }));
    expect(screen.getByTestId('clip-preview').textContent).toBe('one\ntwo\nthree');
  });

  test.each([
    [3, 'x3'],
    [2, 'x2'],
    [1, null],
    [undefined, null],
  ])('dupCount %s shows the badge %s', (dupCount, text) => {
    renderCard(makeClip('c1'), { dupCount });
    const dup = screen.queryByTestId('badge-dup');
    expect(dup?.textContent ?? null).toBe(text);
    if (dup) expect(dup.getAttribute('title')).toBe(`${dupCount} copies identiques`);
  });

  test('shows the source application and the first two tags; a clip without tags shows none', () => {
    const { unmount } = renderCard(makeClip('c1', { source_app: 'Firefox', tags: ['a', 'b', 'c'] }));
    expect(screen.getByTestId('badge-source').textContent).toBe('Firefox');
    expect(screen.getByTestId('badge-source').getAttribute('title')).toBe('Application source');
    expect(screen.getAllByTestId('badge-tag').map((t) => t.textContent)).toEqual(['a', 'b']);
    unmount();
    renderCard({ ...makeClip('c2'), tags: undefined } as unknown as Clip);
    expect(screen.queryAllByTestId('badge-tag')).toHaveLength(0);
  });

  test.each([
    ['p1', 'Work'],
    ['gone', null],
    [null, null],
  ])('project_id %s shows the project badge %s', (projectId, name) => {
    useProjectStore.setState({ projects: [makeProject('p1', { name: 'Work', color: '#ec4899' })] });
    renderCard(makeClip('c1', { project_id: projectId }));
    const badge = screen.queryByTestId('badge-project');
    expect(badge?.textContent ?? null).toBe(name);
    if (badge) expect(badge.style.backgroundColor).toBe('rgb(236, 72, 153)');
  });

  test('a project deleted while the card is shown takes its badge away', () => {
    useProjectStore.setState({ projects: [makeProject('p1', { name: 'Work' })] });
    renderCard(makeClip('c1', { project_id: 'p1' }));
    expect(screen.getByTestId('badge-project')).toBeTruthy();
    act(() => useProjectStore.setState({ projects: [] }));
    expect(screen.queryByTestId('badge-project')).toBeNull();
  });

  test('shows the relative time of created_at', () => {
    vi.setSystemTime(new Date(2024, 0, 1, 12, 0, 0));
    renderCard(makeClip('c1', { created_at: Date.now() - 5 * 60_000 }));
    expect(screen.getByTestId('clip-card-c1').textContent).toContain('5 minutes ago');
  });

  test('a clip without a readable time still renders', () => {
    renderCard({ ...makeClip('c1'), created_at: undefined } as unknown as Clip);
    expect(screen.getByTestId('clip-card-c1')).toBeTruthy();
  });
});

describe('secret clips', () => {
  const secret = makeClip('s1', { content: 'hunter2-is-my-password\nline2', is_secret: true });

  test('show twelve bullets over the blurred preview until "Reveler"', async () => {
    renderCard(secret);
    expect(screen.getByTestId('secret-mask').textContent).toBe('••••••••••••');
    expect(screen.queryByTestId('clip-preview')).toBeNull();
    expect(tooltip('reveal')).toBe('Reveler');
    await click(action('reveal'));
    expect(screen.queryByTestId('secret-mask')).toBeNull();
    expect(screen.getByTestId('clip-preview').textContent).toBe('hunter2-is-my-password\nline2');
    expect(tooltip('reveal')).toBe('Masquer');
    expect(action('reveal').className).toContain('text-amber-400');
    await click(action('reveal'));
    expect(screen.getByTestId('secret-mask')).toBeTruthy();
  });

  test('copy copies the real content while it is masked, without a toast', async () => {
    renderCard(secret);
    await click(action('copy'));
    expect(writeText).toHaveBeenCalledWith('hunter2-is-my-password\nline2');
    expect(screen.getByTestId('secret-mask')).toBeTruthy();
    expect(useToastStore.getState().toasts).toEqual([]);
  });

  test.each([
    ['a long text', makeClip('t1', { content: longText }), ['copy', 'notion', 'discord', 'translate', 'star', 'assign', 'delete']],
    ['a long secret', makeClip('s1', { content: longText, is_secret: true }), ['reveal', 'copy', 'star', 'assign', 'delete']],
    ['a secret url', makeClip('s2', { content: 'https://u:p@example.com/', content_type: 'url', is_secret: true }), ['reveal', 'open', 'copy', 'star', 'assign', 'delete']],
  ])('%s offers exactly %j in its strip', (_, clip, expected) => {
    renderCard(clip);
    expect(offeredActions()).toEqual(expected);
  });

  test.each([
    ['a text', false, ['Copier', 'Epingler', 'Assigner au projet›', 'Envoyer Discord', 'Supprimer']],
    ['a secret', true, ['Copier', 'Epingler', 'Assigner au projet›', 'Supprimer']],
  ])('the context menu of %s lists %j', (_, isSecret, labels) => {
    const { card } = renderCard(makeClip('c1', { content: longText, is_secret: isSecret }));
    const menu = openMenu(card)!;
    expect(within(menu).getAllByRole('menuitem').map((b) => b.textContent)).toEqual(labels);
  });
});

describe('a huge text', () => {
  // Badges, the time and the action strip add a few dozen characters to the preview.
  const bounded = TEXT_DISPLAY_LIMIT + 200;

  test.each([
    ['a text', { content_type: 'text' }],
    ['a code clip', { content_type: 'code' }],
    ['a json clip', { content_type: 'json' }],
    ['a masked secret', { is_secret: true }],
    ['an image clip whose content is no stored image', { content_type: 'image' }],
  ])('%s of 5 MB on one line puts only its start in the card', (_, over) => {
    const { card } = renderCard(makeClip('big', { content: hugeText(), ...over }));
    expect(card.textContent!.length).toBeLessThan(bounded);
    expect(card.textContent).toContain('head lorem');
    expect(card.textContent).not.toContain('tail');
  });

  test('of many lines shows its first three', () => {
    const lines = Array.from({ length: HUGE_TEXT_LENGTH / 64 }, (_, i) => `line ${i} `.padEnd(63, '.'));
    renderCard(makeClip('big', { content: lines.join('\n') }));
    expect(screen.getByTestId('clip-preview').textContent).toBe(lines.slice(0, 3).join('\n'));
  });

  test('a revealed secret is bounded too, and copy takes the whole text', async () => {
    renderCard(makeClip('big', { content: hugeText(), is_secret: true }));
    await click(action('reveal'));
    expect(screen.getByTestId('clip-preview').textContent).toBe(`${hugeText().slice(0, TEXT_DISPLAY_LIMIT)}\u2026`);
    await click(action('copy'));
    expect(writeText).toHaveBeenCalledTimes(1);
    expect(writeText.mock.calls[0][0]).toBe(hugeText());
  });
});

describe('image clips', () => {
  const image = (content: string, id = 'i1') => makeClip(id, { content_type: 'image', content });

  test('ask get_image_data once, 120 ms after mounting, and show the PNG', async () => {
    native.answers.get_image_data = () => 'iVBORw0KGgo=';
    renderCard(image('images/2024/shot.png'));
    expect(screen.getByTestId('clip-card-i1').textContent).toContain('shot.png');
    await pass(119);
    expect(callsOf('get_image_data')).toEqual([]);
    await pass(1);
    expect(callsOf('get_image_data')).toEqual([{ id: 'i1' }]);
    expect(screen.getByTestId('clip-thumbnail').getAttribute('src')).toBe('data:image/png;base64,iVBORw0KGgo=');
    await pass(5000);
    expect(callsOf('get_image_data')).toHaveLength(1);
  });

  test('whose content does not start with "images/" ask nothing and show the whole content', async () => {
    renderCard(image('/home/me/shot.png'));
    await pass(1000);
    expect(callsOf('get_image_data')).toEqual([]);
    expect(screen.getByTestId('clip-card-i1').textContent).toContain('/home/me/shot.png');
    expect(screen.queryByTestId('clip-thumbnail')).toBeNull();
  });

  test('unmounted within 120 ms ask nothing', async () => {
    const { unmount } = renderCard(image('images/a.png'));
    await pass(100);
    unmount();
    await pass(1000);
    expect(callsOf('get_image_data')).toEqual([]);
  });

  test('a clip that changes within 120 ms asks only for the new one, 120 ms after the change', async () => {
    const { rerender, props } = renderCard(image('images/a.png', 'i1'));
    await pass(100);
    rerender(<ClipCard {...props} clip={image('images/b.png', 'i2')} />);
    await pass(119);
    expect(callsOf('get_image_data')).toEqual([]);
    await pass(1);
    expect(callsOf('get_image_data')).toEqual([{ id: 'i2' }]);
  });

  test('a failing request leaves the image icon', async () => {
    native.answers.get_image_data = () => {
      throw 'file not found';
    };
    renderCard(image('images/a.png'));
    await pass(200);
    expect(callsOf('get_image_data')).toHaveLength(1);
    expect(screen.queryByTestId('clip-thumbnail')).toBeNull();
  });
});

describe('open', () => {
  test.each([
    ['https://example.com/a?b=1', 'https://example.com/a?b=1'],
    ['http://example.org', 'http://example.org/'],
    ['HTTPS://EXAMPLE.COM/', 'https://example.com/'],
    ['javascript:alert(1)', null],
    ['JavaScript:alert(document.cookie)', null],
    ['file:///etc/passwd', null],
    ['data:text/html,<script>alert(1)</script>', null],
    ['ftp://example.com/file', null],
    ['not a url', null],
    ['example.com', null],
    ['', null],
  ])('a url clip %j links to %j', (content, href) => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const { props } = renderCard(makeClip('u1', { content_type: 'url', content }));
    const link = action('open');
    expect(link.tagName).toBe('A');
    expect(link.getAttribute('title')).toBe('Ouvrir URL');
    expect(link.getAttribute('href')).toBe(href);
    expect(link.getAttribute('target')).toBe('_blank');
    expect(link.getAttribute('rel')).toBe('noopener noreferrer');
    // jsdom does not navigate; keep it from trying.
    link.addEventListener('click', (e) => e.preventDefault());
    fireEvent.click(link);
    expect(open).not.toHaveBeenCalled();
    expect(props.onClick).not.toHaveBeenCalled();
  });

  test.each(['text', 'email', 'code'])('a %s clip has no open button, even holding a link', (type) => {
    renderCard(makeClip('c1', { content_type: type, content: 'https://example.com/' }));
    expect(queryAction('open')).toBeNull();
  });
});

describe('translation', () => {
  test.each([
    ['text', 20, false],
    ['text', 21, true],
    ['url', 40, true],
    ['code', 21, false],
    ['code', 500, false],
    ['json', 500, false],
  ])('a %s clip of %i characters offers translation: %s', (type, length, offered) => {
    renderCard(makeClip('c1', { content_type: type, content: 'x'.repeat(length) }));
    expect(queryAction('translate') !== null).toBe(offered);
  });

  test('"Already in French" shows the panel for FR with the fixed text', async () => {
    native.answers.translate_clip = () => {
      throw 'Already in French';
    };
    renderCard(makeClip('c1', { content: 'Bonjour, ceci est un texte en francais.' }));
    expect(tooltip('translate')).toBe('Traduire en francais');
    await click(action('translate'));
    expect(callsOf('translate_clip')).toEqual([{ clipId: 'c1' }]);
    const panel = screen.getByTestId('translation-panel');
    expect(panel.textContent).toContain('Traduit depuis FR vers FR');
    expect(panel.textContent).toContain('Ce clip est deja en francais.');
    expect(tooltip('translate')).toBe('Masquer traduction');
    expect(action('translate').className).toContain('text-accent-secondary');
  });

  test('an answer is shown, copied by its own button, hidden by a click and asked again after', async () => {
    let answer = { original_lang: 'en', translation: 'Bonjour le monde' };
    native.answers.translate_clip = () => answer;
    const { props } = renderCard(makeClip('c1', { content: longText }));
    await click(action('translate'));
    const panel = screen.getByTestId('translation-panel');
    expect(panel.textContent).toContain('Traduit depuis EN vers FR');
    expect(panel.textContent).toContain('Bonjour le monde');

    await click(within(panel).getByTitle('Copier'));
    expect(writeText).toHaveBeenCalledWith('Bonjour le monde');
    fireEvent.click(panel);
    expect(props.onClick).not.toHaveBeenCalled();

    await click(action('translate'));
    expect(screen.queryByTestId('translation-panel')).toBeNull();
    expect(tooltip('translate')).toBe('Traduire en francais');
    expect(callsOf('translate_clip')).toHaveLength(1);

    answer = { original_lang: 'de', translation: 'Salut' };
    await click(action('translate'));
    expect(callsOf('translate_clip')).toHaveLength(2);
    expect(screen.getByTestId('translation-panel').textContent).toContain('Traduit depuis DE vers FR');
  });

  test('while waiting the tooltip reads "Traduction..." and the icon pulses', async () => {
    let settle: (v: unknown) => void = () => undefined;
    native.answers.translate_clip = () => new Promise((resolve) => (settle = resolve));
    renderCard(makeClip('c1', { content: longText }));
    await click(action('translate'));
    expect(tooltip('translate')).toBe('Traduction...');
    expect(action('translate').className).toContain('animate-pulse');
    expect(screen.queryByTestId('translation-panel')).toBeNull();
    settle({ original_lang: 'en', translation: 'ok' });
    await pass();
    expect(screen.getByTestId('translation-panel')).toBeTruthy();
  });

  test('any other failure (the command is not built yet) shows the error for 2 s and no panel', async () => {
    renderCard(makeClip('c1', { content: longText }));
    await click(action('translate'));
    expect(screen.queryByTestId('translation-panel')).toBeNull();
    expect(tooltip('translate')).toBe('Erreur — cle Claude API requise');
    expect(action('translate').className).toContain('text-red-400');
    await pass(1999);
    expect(tooltip('translate')).toBe('Erreur — cle Claude API requise');
    await pass(1);
    expect(tooltip('translate')).toBe('Traduire en francais');
    expect(action('translate').className).not.toContain('text-red-400');
  });
});

describe('Notion', () => {
  test.each([[null], ['']])('with the key %j the button says so in red for 3 s and opens no picker', async (key) => {
    native.answers.get_setting = () => key;
    renderCard(makeClip('c1'));
    await click(action('notion'));
    expect(callsOf('get_setting')).toEqual([{ key: 'notion_api_key' }]);
    expect(tooltip('notion')).toBe('Configurez Notion API key dans Parametres');
    expect(action('notion').className).toContain('text-red-400');
    expect(screen.queryByTestId('notion-picker')).toBeNull();
    await pass(2999);
    expect(tooltip('notion')).toBe('Configurez Notion API key dans Parametres');
    await pass(1);
    expect(tooltip('notion')).toBe('Envoyer vers Notion');
    expect(screen.queryByTestId('notion-picker')).toBeNull();
  });

  test('a failing read of the key leaves the card unchanged', async () => {
    native.answers.get_setting = () => {
      throw 'db locked';
    };
    renderCard(makeClip('c1'));
    await click(action('notion'));
    expect(tooltip('notion')).toBe('Envoyer vers Notion');
    expect(screen.queryByTestId('notion-picker')).toBeNull();
  });

  function withKey() {
    native.answers.get_setting = ({ key }) => (key === 'notion_api_key' ? '***configured***' : null);
  }

  test('with a key the button toggles the picker, which searches every change at once', async () => {
    withKey();
    native.answers.notion_search_pages = ({ query }) =>
      query === 'no' ? [] : [{ id: 'pg1', title: 'Journal', url: 'https://notion.so/pg1' }];
    const { props } = renderCard(makeClip('c1'));
    await click(action('notion'));
    const field = screen.getByPlaceholderText('Chercher page Notion...');
    expect(document.activeElement).toBe(field);

    fireEvent.change(field, { target: { value: 'J' } });
    expect(screen.getByTestId('notion-picker').textContent).toContain('Recherche...');
    await pass();
    fireEvent.change(field, { target: { value: 'Jo' } });
    await pass();
    expect(callsOf('notion_search_pages')).toEqual([{ query: 'J' }, { query: 'Jo' }]);
    expect(screen.getByTestId('notion-page-pg1').textContent).toBe('Journal');

    fireEvent.change(field, { target: { value: 'no' } });
    await pass();
    expect(screen.getByTestId('notion-picker').textContent).toContain('Aucune page trouvee');

    fireEvent.change(field, { target: { value: '' } });
    await pass();
    expect(callsOf('notion_search_pages')).toHaveLength(3);
    expect(screen.getByTestId('notion-picker').textContent).not.toContain('Aucune page trouvee');

    fireEvent.click(field);
    expect(props.onClick).not.toHaveBeenCalled();

    await click(action('notion'));
    expect(screen.queryByTestId('notion-picker')).toBeNull();
    await click(action('notion'));
    expect((screen.getByPlaceholderText('Chercher page Notion...') as HTMLInputElement).value).toBe('');
  });

  test('a failing search shows no results', async () => {
    withKey();
    renderCard(makeClip('c1'));
    await click(action('notion'));
    fireEvent.change(screen.getByPlaceholderText('Chercher page Notion...'), { target: { value: 'x' } });
    await pass();
    expect(screen.getByTestId('notion-picker').textContent).toContain('Aucune page trouvee');
  });

  test('choosing a page appends the clip; success closes the picker and is green for 1.5 s', async () => {
    withKey();
    native.answers.notion_search_pages = () => [{ id: 'pg1', title: 'Journal', url: '' }];
    native.answers.notion_append_clip = () => null;
    renderCard(makeClip('c1'));
    await click(action('notion'));
    fireEvent.change(screen.getByPlaceholderText('Chercher page Notion...'), { target: { value: 'J' } });
    await pass();
    await click(screen.getByTestId('notion-page-pg1'));
    expect(callsOf('notion_append_clip')).toEqual([{ clipId: 'c1', pageId: 'pg1' }]);
    expect(screen.queryByTestId('notion-picker')).toBeNull();
    expect(action('notion').className).toContain('text-emerald-400');
    await pass(1500);
    expect(action('notion').className).not.toContain('text-emerald-400');
  });

  test('a failing append (the command is not built yet) is red for 2 s and leaves the picker open', async () => {
    withKey();
    native.answers.notion_search_pages = () => [{ id: 'pg1', title: 'Journal', url: '' }];
    renderCard(makeClip('c1'));
    await click(action('notion'));
    fireEvent.change(screen.getByPlaceholderText('Chercher page Notion...'), { target: { value: 'J' } });
    await pass();
    await click(screen.getByTestId('notion-page-pg1'));
    expect(tooltip('notion')).toBe('Erreur Notion');
    expect(action('notion').className).toContain('text-red-400');
    expect(screen.getByTestId('notion-picker')).toBeTruthy();
    await pass(2000);
    expect(tooltip('notion')).toBe('Envoyer vers Notion');
    expect(screen.getByTestId('notion-picker')).toBeTruthy();
  });
});

describe('Discord', () => {
  test('a send that works is indigo for 1.5 s', async () => {
    native.answers.discord_send_clip = () => null;
    renderCard(makeClip('c1'));
    await click(action('discord'));
    expect(callsOf('discord_send_clip')).toEqual([{ clipId: 'c1', webhookUrl: null }]);
    expect(action('discord').className).toContain('text-indigo-400');
    expect(tooltip('discord')).toBe('Envoyer vers Discord');
    await pass(1500);
    expect(action('discord').className).not.toContain('text-indigo-400');
  });

  test('a failing send (the command is not built yet) is red with "Erreur Discord" for 2 s', async () => {
    renderCard(makeClip('c1'));
    await click(action('discord'));
    expect(tooltip('discord')).toBe('Erreur Discord');
    expect(action('discord').className).toContain('text-red-400');
    await pass(1999);
    expect(tooltip('discord')).toBe('Erreur Discord');
    await pass(1);
    expect(tooltip('discord')).toBe('Envoyer vers Discord');
  });

  test('"Envoyer Discord" of the context menu sends and closes the menu', async () => {
    const { card } = renderCard(makeClip('c1'));
    openMenu(card);
    await click(screen.getByTestId('context-menu-discord'));
    expect(callsOf('discord_send_clip')).toEqual([{ clipId: 'c1', webhookUrl: null }]);
    expect(screen.queryByTestId('context-menu')).toBeNull();
    expect(tooltip('discord')).toBe('Erreur Discord');
  });

  test('a card that goes away with a status running leaves no timer behind', async () => {
    const { unmount } = renderCard(makeClip('c1'));
    await click(action('discord'));
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('store actions', () => {
  beforeEach(() => {
    useClipStore.setState({ clips: [makeClip('c1'), makeClip('c2')] });
    useProjectStore.setState({ projects: [makeProject('p1', { name: 'Work' }), makeProject('p2', { name: 'Home' })] });
  });

  test.each([
    [false, 'Epingler', true],
    [true, 'Desepingler', false],
  ])('star on a clip starred=%s ("%s") sends starred=%s', async (starred, title, sent) => {
    renderCard(makeClip('c1', { is_starred: starred }));
    expect(tooltip('star')).toBe(title);
    await click(action('star'));
    expect(callsOf('star_clip')).toEqual([{ clipId: 'c1', starred: sent }]);
  });

  test('delete deletes at once, without confirmation', async () => {
    const confirm = answerConfirms(false);
    renderCard(makeClip('c1'));
    await click(action('delete'));
    expect(callsOf('delete_clip')).toEqual([{ clipId: 'c1' }]);
    expect(confirm).toStrictEqual([]);
    expect(useClipStore.getState().clips.map((c) => c.id)).toEqual(['c2']);
  });

  test('the project drop-down lists the projects, the current one highlighted, and assigns', async () => {
    renderCard(makeClip('c1', { project_id: 'p2' }));
    expect(tooltip('assign')).toBe('Assigner a un projet');
    await click(action('assign'));
    const menu = screen.getByTestId('project-assign-menu');
    expect(within(menu).getAllByRole('menuitem').map((b) => b.textContent)).toEqual(['Work', 'Home']);
    expect(screen.getByTestId('assign-project-p2').className).toContain('text-text-primary');
    expect(screen.getByTestId('assign-project-p1').className).toContain('text-text-secondary');
    await click(screen.getByTestId('assign-project-p1'));
    expect(callsOf('assign_clip_to_project')).toEqual([{ clipId: 'c1', projectId: 'p1' }]);
    expect(screen.queryByTestId('project-assign-menu')).toBeNull();
  });

  test('the project drop-down is drawn on the body, over the rows below, and a press in it keeps it open', async () => {
    const { card } = renderCard(makeClip('c1'));
    await click(action('assign'));
    const menu = screen.getByTestId('project-assign-menu');
    expect(card.contains(menu)).toBe(false);
    expect(menu.parentElement).toBe(document.body);
    expect(menu.style.position).toBe('fixed');
    fireEvent.mouseDown(screen.getByTestId('assign-project-p1'));
    await click(screen.getByTestId('assign-project-p1'));
    expect(callsOf('assign_clip_to_project')).toEqual([{ clipId: 'c1', projectId: 'p1' }]);
  });

  test('the project drop-down says "Aucun projet" without projects and closes on a press outside', async () => {
    useProjectStore.setState({ projects: [] });
    const { props } = renderCard(makeClip('c1'));
    await click(action('assign'));
    const menu = screen.getByTestId('project-assign-menu');
    expect(menu.textContent).toBe('Aucun projet');
    fireEvent.click(menu);
    expect(props.onClick).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByTestId('project-assign-menu')).toBeNull();
  });

  test.each([
    ['context-menu-copy', () => expect(writeText).toHaveBeenCalledWith('content c1')],
    ['context-menu-star', () => expect(callsOf('star_clip')).toEqual([{ clipId: 'c1', starred: true }])],
    ['context-menu-delete', () => expect(callsOf('delete_clip')).toEqual([{ clipId: 'c1' }])],
  ])('the context menu entry %s acts and closes the menu', async (testId, check) => {
    const { card, props } = renderCard(makeClip('c1'));
    openMenu(card);
    await click(screen.getByTestId(testId));
    check();
    expect(screen.queryByTestId('context-menu')).toBeNull();
    expect(props.onClick).not.toHaveBeenCalled();
  });

  test('the context menu assigns through its project submenu', async () => {
    const { card } = renderCard(makeClip('c1'));
    openMenu(card);
    await click(screen.getByTestId('context-menu-assign'));
    await click(screen.getByTestId('context-menu-project-p2'));
    expect(callsOf('assign_clip_to_project')).toEqual([{ clipId: 'c1', projectId: 'p2' }]);
    expect(screen.queryByTestId('context-menu')).toBeNull();
  });

  test('star and delete of the strip close an open context menu', async () => {
    const { card } = renderCard(makeClip('c1'));
    openMenu(card);
    // A bare click, without the mouse press that would already close the menu as a press outside.
    await click(action('star'));
    expect(screen.queryByTestId('context-menu')).toBeNull();
  });
});

describe('context menu', () => {
  test('a right click prevents the default menu and opens it at the pointer', () => {
    const { card } = renderCard(makeClip('c1'));
    const notPrevented = fireEvent.contextMenu(card, { clientX: 120, clientY: 80 });
    expect(notPrevented).toBe(false);
    const menu = screen.getByTestId('context-menu');
    expect([menu.style.left, menu.style.top]).toEqual(['120px', '80px']);
  });

  test('opened in the bottom right corner it sits exactly 180 px and 240 px from the edges', () => {
    const { card } = renderCard(makeClip('c1'));
    const menu = openMenu(card, 1024, 768)!;
    expect([menu.style.left, menu.style.top]).toEqual([`${1024 - 180}px`, `${768 - 240}px`]);
  });

  test('a mouse press outside closes it', () => {
    const { card } = renderCard(makeClip('c1'));
    openMenu(card);
    fireEvent.mouseDown(document.body);
    expect(screen.queryByTestId('context-menu')).toBeNull();
  });
});

describe('bulk mode', () => {
  test('has no dup badge, handle, action strip or context menu; a click toggles the clip', () => {
    const onToggle = vi.fn();
    const { card, props } = renderCard(makeClip('c1', { content: longText }), { bulkMode: true, dupCount: 3, onToggle });
    expect(screen.queryByTestId('badge-dup')).toBeNull();
    expect(screen.queryByTestId('clip-drag-handle')).toBeNull();
    expect(screen.queryByTestId('clip-actions')).toBeNull();
    expect(document.querySelector('[data-testid^="clip-action-"]')).toBeNull();
    expect(openMenu(card)).toBeNull();
    fireEvent.click(card);
    expect(onToggle).toHaveBeenCalledWith('c1');
    expect(props.onClick).not.toHaveBeenCalled();
  });

  test.each([
    [true, 'bg-accent/10'],
    [false, 'bg-surface'],
  ])('ticked=%s shows the tick box and the background %s', (isChecked, background) => {
    const { card } = renderCard(makeClip('c1'), { bulkMode: true, isChecked, onToggle: vi.fn() });
    expect(screen.getByTestId('clip-checkbox').className).toContain(isChecked ? 'text-accent' : 'text-text-muted');
    expect(card.className.split(' ')).toContain(background);
  });

  test('without onToggle a click calls onClick', () => {
    const { card, props } = renderCard(makeClip('c1'), { bulkMode: true });
    fireEvent.click(card);
    expect(props.onClick).toHaveBeenCalledTimes(1);
  });

  test('switching bulk mode on closes an open context menu', () => {
    const { card, rerender, props } = renderCard(makeClip('c1'));
    openMenu(card);
    rerender(<ClipCard {...props} bulkMode onToggle={vi.fn()} />);
    expect(screen.queryByTestId('context-menu')).toBeNull();
  });
});

describe('dragging', () => {
  // jsdom lays nothing out; dnd-kit only needs some box.
  beforeEach(() => {
    vi.useRealTimers();
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(
      () => ({ x: 0, y: 0, top: 0, left: 0, width: 200, height: 40, right: 200, bottom: 40, toJSON: () => ({}) }) as DOMRect,
    );
  });

  function Shell({ children }: { children: ReactNode }) {
    const sensors = useSensors(useSensor(MouseSensor, { activationConstraint: { distance: 5 } }));
    return (
      <DndContext sensors={sensors}>
        <div data-testid="list-column" style={{ overflow: 'hidden' }}>
          {children}
        </div>
        <ClipDragOverlay />
      </DndContext>
    );
  }

  function drag(from: HTMLElement, dx: number) {
    fireEvent.mouseDown(from, { button: 0, clientX: 10, clientY: 10 });
    fireEvent.mouseMove(document, { clientX: 10 + dx, clientY: 10 });
  }

  test('starts from the handle: the card stays faded in its place, its copy follows the pointer outside the list column', () => {
    const onClick = vi.fn();
    render(
      <Shell>
        <ClipCard clip={makeClip('c1')} isSelected={false} onClick={onClick} />
      </Shell>,
    );
    const card = screen.getByTestId('clip-card-c1');
    const handle = screen.getByTestId('clip-drag-handle');
    expect(handle.getAttribute('title')).toBe('Glisser vers un projet');
    drag(handle, 6); // past the 5 px the drag starts; the next move carries the card along
    fireEvent.mouseMove(document, { clientX: 22, clientY: 10 });
    expect(card.style.opacity).toBe('0.45');
    expect(card.style.transform).toBe('');
    expect(card.className).toContain('ring-accent');
    // Drawn on the document's body, so that the column's edge does not cut it.
    const copy = screen.getByTestId('clip-drag-overlay');
    expect(screen.getByTestId('list-column').contains(copy)).toBe(false);
    expect(copy.textContent).toBe(card.querySelector('[data-testid="clip-preview"]')?.textContent);
    expect((copy.parentElement as HTMLElement).style.transform).toBe('translate3d(12px, 0px, 0) scaleX(1) scaleY(1)');
    fireEvent.click(card);
    expect(onClick).not.toHaveBeenCalled();
    fireEvent.mouseUp(document);
    expect(card.style.opacity).toBe('');
  });

  test.each([
    ['the body', (card: HTMLElement) => card.querySelector('[data-testid="clip-preview"]') as HTMLElement],
    ['the handle, by 4 px', (card: HTMLElement) => card.querySelector('[data-testid="clip-drag-handle"]') as HTMLElement],
  ])('a press on %s starts no drag', (_, target) => {
    render(
      <Shell>
        <ClipCard clip={makeClip('c1')} isSelected={false} onClick={vi.fn()} />
      </Shell>,
    );
    const card = screen.getByTestId('clip-card-c1');
    drag(target(card), target(card).dataset.testid === 'clip-drag-handle' ? 4 : 50);
    expect(card.style.opacity).toBe('');
    fireEvent.mouseUp(document);
  });
});
