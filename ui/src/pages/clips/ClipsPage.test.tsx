import { DndContext } from '@dnd-kit/core';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { useClipStore } from '../../stores/clipStore';
import { useProjectStore } from '../../stores/projectStore';
import { installFakeBridge, type FakeBridge } from '../../test/fakeBridge';
import { makeClip } from '../../test/fixtures';
import { ClipsPage } from './ClipsPage';

const DEFAULT_OLLAMA = 'http://127.0.0.1:11434';
const FAILS = Symbol('the read fails');
type Answer = string | null | typeof FAILS;

const initial = { clips: useClipStore.getState(), projects: useProjectStore.getState() };
let bridge: FakeBridge;
let settings: Record<string, Answer>;

beforeEach(() => {
  useClipStore.setState(initial.clips, true);
  useProjectStore.setState(initial.projects, true);
  settings = { claude_api_key: null, ollama_url: DEFAULT_OLLAMA };
  bridge = installFakeBridge((name, args) => {
    if (name !== 'get_setting') return name === 'get_clips' ? [] : null;
    const value = settings[String(args.key)];
    if (value === FAILS) throw 'database is locked';
    return value ?? null;
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const renderPage = () =>
  render(
    <DndContext>
      <ClipsPage />
    </DndContext>,
  );

/** Renders the page and waits until the banner has been decided. */
async function mountDecided() {
  const reads = bridge.callsOf('get_setting').length + 2;
  const page = renderPage();
  await waitFor(() => expect(bridge.callsOf('get_setting')).toHaveLength(reads));
  await act(async () => undefined);
  return page;
}

const banner = () => screen.queryByTestId('ai-banner');

describe('AI banner', () => {
  test.each<[string, Answer, Answer, boolean]>([
    ['default settings', null, DEFAULT_OLLAMA, true],
    ['an Ollama server of the user', null, 'http://192.168.1.20:11434', false],
    ['ollama_url emptied', null, '', true],
    ['a stored Claude key', '***configured***', DEFAULT_OLLAMA, false],
    ['a blank Claude key', '   ', DEFAULT_OLLAMA, true],
    ['the Claude key unreadable', FAILS, 'http://192.168.1.20:11434', true],
    ['ollama_url unreadable, no Claude key', null, FAILS, true],
    ['ollama_url unreadable, a Claude key', '***configured***', FAILS, false],
  ])('%s: shown %s', async (_, claude, ollama, shown) => {
    settings = { claude_api_key: claude, ollama_url: ollama };
    await mountDecided();
    expect(banner() !== null).toBe(shown);
    expect(bridge.callsOf('get_setting')).toStrictEqual([{ key: 'claude_api_key' }, { key: 'ollama_url' }]);
  });

  test('reads its text, closes, and shows again when the page is mounted anew', async () => {
    const page = await mountDecided();
    expect(banner()!.textContent).toBe(
      'Configurez une clé Claude API pour activer la classification IA automatique et les résumés.',
    );
    expect(within(banner()!).getByText('Configurez une clé Claude API').tagName).toBe('STRONG');
    fireEvent.click(within(banner()!).getByTitle('Fermer'));
    expect(banner()).toBeNull();
    page.unmount();
    await mountDecided();
    expect(banner()).not.toBeNull();
  });
});

describe('loading and detail', () => {
  const fetched = () => bridge.callsOf('get_clips');

  test('loads the selected project on mount and again whenever it changes, and only then', async () => {
    useProjectStore.setState({ selectedProjectId: 'inbox' });
    await mountDecided();
    expect(fetched()).toStrictEqual([{ projectId: 'inbox', limit: 500 }]);
    act(() => useProjectStore.setState({ selectedProjectId: 'p1' }));
    act(() => useClipStore.getState().selectClip(makeClip('a')));
    act(() => useProjectStore.setState({ selectedProjectId: null }));
    expect(fetched()).toStrictEqual([
      { projectId: 'inbox', limit: 500 },
      { projectId: 'p1', limit: 500 },
      { projectId: null, limit: 500 },
    ]);
  });

  test('the detail side shows the selected clip, else the empty detail', async () => {
    await mountDecided();
    expect(screen.getByText('Selectionnez un clip pour voir le detail')).toBeTruthy();
    expect(screen.getByText("Ctrl+Shift+Space pour l'overlay rapide")).toBeTruthy();
    act(() => useClipStore.getState().selectClip(makeClip('a')));
    expect(screen.getByTestId('clip-detail')).toBeTruthy();
    expect(screen.queryByText('Selectionnez un clip pour voir le detail')).toBeNull();
  });
});
