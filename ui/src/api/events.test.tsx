import { cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { listen, type BridgeEvent } from './bridge';
import { CLIP_ARRIVAL_INTERVAL_MS, useBackendEvents, useUpdateEvents, type BackendEventHandlers } from './events';
import type { PageId } from '../lib/ui';

// A plain function rather than a spy, so that a rejection nobody handles stays visible.
const bridge = vi.hoisted(() => ({
  log: [] as unknown[][],
  answer: (): Promise<unknown> => Promise.resolve(null),
}));

vi.mock('./bridge', () => ({
  invoke: (name: string, args: unknown) => {
    bridge.log.push(['invoke', name, args]);
    return bridge.answer();
  },
  listen: vi.fn(),
}));
const listenMock = vi.mocked(listen);

interface Registration {
  event: string;
  handler: (event: BridgeEvent<unknown>) => void;
  unlisten: ReturnType<typeof vi.fn>;
  attach: () => void;
}

let registrations: Registration[];
/** Events whose attachment stays pending until the test calls `attach`. */
let held: Set<string>;

beforeEach(() => {
  registrations = [];
  held = new Set();
  bridge.log = [];
  bridge.answer = () => Promise.resolve(null);
  listenMock.mockReset();
  listenMock.mockImplementation((event, handler) => {
    const unlisten = vi.fn();
    return new Promise((resolve) => {
      const attach = () => resolve(unlisten);
      registrations.push({ event, handler: handler as Registration['handler'], unlisten, attach });
      if (!held.has(event)) attach();
    });
  });
});

afterEach(cleanup);

function emit(event: string, payload: unknown) {
  const targets = registrations.filter((r) => r.event === event);
  expect(targets).toHaveLength(1);
  targets[0].handler({ event, id: 1, payload });
}

function handlers(): BackendEventHandlers {
  return {
    prependClips: vi.fn(),
    patchClip: vi.fn(),
    onQuickPasteActivated: vi.fn(),
    onNavigate: vi.fn((page) => void bridge.log.push(['navigate', page])),
  };
}

const pages: PageId[] = ['clips', 'pinned', 'vault', 'stats', 'automations', 'projects', 'settings'];

describe('useBackendEvents', () => {
  test.each(pages)('navigate-to-%s shows that page, then asks for the main window', (page) => {
    const h = handlers();
    renderHook(() => useBackendEvents(h));
    emit(`navigate-to-${page}`, null);
    expect(bridge.log).toStrictEqual([
      ['navigate', page],
      ['invoke', 'show_main_window', {}],
    ]);
    expect(h.onQuickPasteActivated).not.toHaveBeenCalled();
  });

  test('a window that cannot be shown still leaves the page shown and raises nothing', async () => {
    const h = handlers();
    const failure = Promise.reject('no window');
    // `catch` goes through `then`; a handler for the rejection must be attached.
    const then = vi.spyOn(failure, 'then');
    bridge.answer = () => failure;
    renderHook(() => useBackendEvents(h));
    emit('navigate-to-vault', null);
    expect(then.mock.calls.some((args) => typeof args[1] === 'function')).toBe(true);
    await failure.catch(() => undefined);
    expect(h.onNavigate).toHaveBeenCalledWith('vault');
  });

  test.each<[string, unknown, keyof BackendEventHandlers, unknown[]]>([
    [
      'clip-added',
      { id: 'c1', content: 'x', content_type: 'text' },
      'prependClips',
      [[{ id: 'c1', content: 'x', content_type: 'text' }]],
    ],
    ['clip-summarized', { id: 'c1', summary: 'short' }, 'patchClip', ['c1', { summary: 'short' }]],
    ['clip-updated', { id: 'c1', project_id: 'p2' }, 'patchClip', ['c1', { project_id: 'p2' }]],
    [
      'clip-updated',
      { content_type: 'code', id: 'c1', tags: ['rust'] },
      'patchClip',
      ['c1', { content_type: 'code', tags: ['rust'] }],
    ],
    ['quick-paste-activated', null, 'onQuickPasteActivated', []],
  ])('%s with %j calls %s', (event, payload, target, args) => {
    const h = handlers();
    renderHook(() => useBackendEvents(h));
    emit(event, payload);
    expect(h[target]).toHaveBeenCalledTimes(1);
    expect(vi.mocked(h[target]).mock.calls[0]).toStrictEqual(args);
    for (const other of Object.keys(h) as (keyof BackendEventHandlers)[]) {
      if (other !== target) expect(h[other]).not.toHaveBeenCalled();
    }
  });

  test('unmounting removes every listener, also one attached only afterwards', async () => {
    held.add('navigate-to-settings');
    const h = handlers();
    const { unmount } = renderHook(() => useBackendEvents(h));
    expect(registrations.map((r) => r.event).sort()).toEqual(
      [
        'clip-added',
        'clip-summarized',
        'clip-updated',
        'quick-paste-activated',
        ...pages.map((p) => `navigate-to-${p}`),
      ].sort(),
    );
    unmount();
    const late = registrations.find((r) => r.event === 'navigate-to-settings')!;
    const others = registrations.filter((r) => r !== late);
    await waitFor(() => others.forEach((r) => expect(r.unlisten).toHaveBeenCalledTimes(1)));
    expect(late.unlisten).not.toHaveBeenCalled();
    late.attach();
    await waitFor(() => expect(late.unlisten).toHaveBeenCalledTimes(1));
  });

  test('stable handlers attach the group once across renders', () => {
    const h = handlers();
    const { rerender } = renderHook(() => useBackendEvents(h));
    rerender();
    rerender();
    expect(listenMock).toHaveBeenCalledTimes(11);
  });
});

describe('clips pouring in', () => {
  const added = (id: string) => emit('clip-added', { id });
  const delivered = (h: BackendEventHandlers) =>
    vi.mocked(h.prependClips).mock.calls.map(([clips]) => clips.map((c) => c.id));

  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test('the first clip shows at once, those of the next interval together, newest first', () => {
    const h = handlers();
    renderHook(() => useBackendEvents(h));
    added('a');
    added('b');
    added('c');
    expect(delivered(h)).toStrictEqual([['a']]);
    vi.advanceTimersByTime(CLIP_ARRIVAL_INTERVAL_MS);
    expect(delivered(h)).toStrictEqual([['a'], ['c', 'b']]);
    added('d');
    vi.advanceTimersByTime(CLIP_ARRIVAL_INTERVAL_MS);
    // After an interval without any, the next one shows at once again.
    vi.advanceTimersByTime(CLIP_ARRIVAL_INTERVAL_MS);
    added('e');
    expect(delivered(h)).toStrictEqual([['a'], ['c', 'b'], ['d'], ['e']]);
  });

  test.each([
    ['clip-updated', { id: 'b', tags: ['x'] }, 'patchClip'],
    ['clip-summarized', { id: 'b', summary: 's' }, 'patchClip'],
    ['quick-paste-activated', null, 'onQuickPasteActivated'],
  ] as const)('%s finds the clips still waiting already in the list', (event, payload, target) => {
    const order: string[] = [];
    const h = handlers();
    vi.mocked(h.prependClips).mockImplementation((clips) => void order.push(clips.map((c) => c.id).join()));
    vi.mocked(h[target]).mockImplementation(() => void order.push(target));
    renderHook(() => useBackendEvents(h));
    added('a');
    added('b');
    emit(event, payload);
    expect(order).toStrictEqual(['a', 'b', target]);
    vi.advanceTimersByTime(CLIP_ARRIVAL_INTERVAL_MS * 3);
    expect(order).toHaveLength(3);
  });

  test('unmounting hands on the clips still waiting', () => {
    const h = handlers();
    const { unmount } = renderHook(() => useBackendEvents(h));
    added('a');
    added('b');
    unmount();
    expect(delivered(h)).toStrictEqual([['a'], ['b']]);
    vi.advanceTimersByTime(CLIP_ARRIVAL_INTERVAL_MS * 3);
    expect(delivered(h)).toHaveLength(2);
  });
});

describe('useUpdateEvents', () => {
  test.each<[string, unknown, string, string]>([
    ['update-check-failed', 'timeout', 'Verification MAJ echouee: timeout', 'error'],
    ['update-failed', 'bad signature', 'Mise a jour refusee: bad signature', 'error'],
    ['update-available', { version: '1.6.0', current: '1.5.1' }, 'Mise a jour 1.6.0 disponible', 'success'],
  ])('%s with %j shows %j', (event, payload, message, kind) => {
    const showToast = vi.fn();
    renderHook(() => useUpdateEvents(showToast));
    emit(event, payload);
    expect(showToast).toHaveBeenCalledTimes(1);
    expect(showToast).toHaveBeenCalledWith(message, kind);
  });

  test('attaches once even when the toast callback changes, and unmounting removes all three', async () => {
    const first = vi.fn();
    const second = vi.fn();
    const { rerender, unmount } = renderHook(({ toast }) => useUpdateEvents(toast), {
      initialProps: { toast: first },
    });
    rerender({ toast: second });
    expect(listenMock).toHaveBeenCalledTimes(3);
    emit('update-failed', 'x');
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith('Mise a jour refusee: x', 'error');
    unmount();
    await waitFor(() => registrations.forEach((r) => expect(r.unlisten).toHaveBeenCalledTimes(1)));
  });
});
