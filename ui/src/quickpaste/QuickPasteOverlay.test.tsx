import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useEffect, useState } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Clip, VaultItem } from '../api/types';
import { useClipStore } from '../stores/clipStore';
import { forgetSnippets } from '../stores/snippetLists';
import { useToastStore } from '../stores/toastStore';
import { deferred, type Deferred } from '../test/deferred';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { TEXT_DISPLAY_LIMIT } from '../lib/ui';
import { hugeText, makeClip } from '../test/fixtures';
import { readFrecency } from './frecency';
import { SNIPPET_ROW_LIMIT } from './paletteRows';
import { QuickPasteOverlay } from './QuickPasteOverlay';
import { COPY_FAILED_MESSAGE } from './useOverlayCopy';

const snippet = (id: number, title: string, shortcut: string | null): VaultItem => ({
  id,
  title,
  content: `${title} body\nsecond line`,
  folder: 'general',
  shortcut,
  type: 'text',
  created_at: 0,
  updated_at: 0,
});

const clips: Clip[] = [
  makeClip('pw', { content: 'hunter2 password', is_secret: true, created_at: 9 }),
  makeClip('t1', { content: 'meeting notes\nline two', created_at: 3 }),
  makeClip('i1', { content: 'images/a.png', content_type: 'image', created_at: 2 }),
  makeClip('u1', { content: 'https://example.org', content_type: 'url', created_at: 1 }),
];
const snippets = [snippet(1, 'Signature', 'sig'), snippet(2, 'Adresse', 'addr'), snippet(3, 'Bonjour', null)];

let bridge: FakeBridge;
let failing: Set<string>;
let props: {
  onClose: ReturnType<typeof vi.fn>;
  onCopied: ReturnType<typeof vi.fn>;
  onNavigate: ReturnType<typeof vi.fn>;
  onDismissWithoutHide: ReturnType<typeof vi.fn>;
  onAutoPasteChange: ReturnType<typeof vi.fn>;
};
let webClipboard: ReturnType<typeof vi.fn>;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  useToastStore.setState({ toasts: [] });
  useClipStore.setState({ clips });
  failing = new Set();
  bridge = installFakeBridge((name) => {
    if (failing.has(name)) throw new Error(`${name} refused`);
    if (name === 'get_vault_items') return snippets;
    if (name === 'search_clips') return [];
    return null;
  });
  webClipboard = vi.fn(() => Promise.reject(new Error('not allowed')));
  Object.defineProperty(navigator, 'clipboard', { value: { writeText: webClipboard }, configurable: true });
  props = {
    onClose: vi.fn(),
    onCopied: vi.fn(),
    onNavigate: vi.fn(),
    onDismissWithoutHide: vi.fn(),
    onAutoPasteChange: vi.fn(),
  };
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function openOverlay() {
  render(<QuickPasteOverlay open {...props} />);
  await act(async () => vi.advanceTimersByTimeAsync(100));
}

async function type(text: string) {
  fireEvent.change(screen.getByTestId('overlay-search-input'), { target: { value: text } });
  await act(async () => vi.advanceTimersByTimeAsync(80));
}

// The palette's rows in order, whatever their kind.
const paletteRows = () => [...document.querySelectorAll<HTMLElement>('[data-palette-row]')];
const rowTexts = () =>
  paletteRows().map((r) => r.querySelector('.truncate')?.textContent ?? '');
const key = (k: string) => fireEvent.keyDown(screen.getByTestId('overlay-search-input'), { key: k });
const toasts = () => useToastStore.getState().toasts.map((t) => [t.message, t.type]);
const selectedRow = () =>
  paletteRows().findIndex((r) => r.className.includes('bg-accent/10'));

describe('rows', () => {
  test('an empty text lists the non-secret clips, newest first; the field has the focus', async () => {
    await openOverlay();
    expect(rowTexts()).toStrictEqual(['meeting notes', 'images/a.png', 'https://example.org']);
    expect(document.activeElement).toBe(screen.getByTestId('overlay-search-input'));
    expect(screen.getByTestId('quick-paste-overlay').textContent).not.toContain('hunter2');
    // Outside tools find clip rows by the clip's id.
    expect(paletteRows().map((r) => r.dataset.testid)).toStrictEqual(['overlay-clip-t1', 'overlay-clip-i1', 'overlay-clip-u1']);
  });

  test.each<[string, string[]]>([
    ['/', ['UUID v4', 'Date ISO', 'Heure', 'Timestamp', 'Signature', 'Adresse', 'Bonjour']],
    ['/sig', ['Signature']],
    // A shortcut by its start, a title anywhere.
    ['/s', ['Signature', 'Adresse']],
    ['/a', ['Signature', 'Adresse']],
    ['/Date', ['Date ISO']],
    ['/zz', []],
  ])('%j lists generators, then snippets', async (text, titles) => {
    await openOverlay();
    await type(text);
    expect(rowTexts()).toStrictEqual(titles);
  });

  test.each([
    ['/zz', '/uuid · /date · /time · /ts'],
    ['>zzz', '>settings · >export · >lock · >update'],
    ['xq zz', 'Aucun resultat'],
  ])('%j with no row shows %j, and Enter does nothing', async (text, hint) => {
    await openOverlay();
    await type(text);
    expect(screen.getByTestId('quick-paste-overlay').textContent).toContain(hint);
    key('Enter');
    await act(async () => vi.advanceTimersByTimeAsync(400));
    expect(props.onClose).not.toHaveBeenCalled();
    expect(bridge.callsOf('copy_to_clipboard')).toStrictEqual([]);
  });

  test('the arrows stop at both ends; a new text selects the first row again', async () => {
    await openOverlay();
    key('ArrowUp');
    expect(selectedRow()).toBe(0);
    key('ArrowDown');
    key('ArrowDown');
    key('ArrowDown');
    expect(selectedRow()).toBe(2);
    await type('/');
    expect(selectedRow()).toBe(0);
  });

  test('the field has the focus from the overlay\'s first frame, with no timer run', () => {
    render(<QuickPasteOverlay open {...props} />);
    expect(document.activeElement).toBe(screen.getByTestId('overlay-search-input'));
  });

  test('the arrows and new rows keep the selected row in view; the opening scrolls nothing', async () => {
    const scrolled: string[] = [];
    const scrollIntoView = vi.fn(function (this: HTMLElement) {
      scrolled.push(this.dataset.testid ?? '');
    });
    Object.defineProperty(HTMLElement.prototype, 'scrollIntoView', { value: scrollIntoView, configurable: true });
    try {
      await openOverlay();
      expect(scrolled).toStrictEqual([]);
      key('ArrowDown');
      key('ArrowDown');
      key('ArrowUp');
      expect(scrolled).toStrictEqual(['overlay-clip-i1', 'overlay-clip-u1', 'overlay-clip-i1']);
      await type('/');
      expect(scrolled[scrolled.length - 1]).toBe('quick-paste-row-0');
    } finally {
      delete (HTMLElement.prototype as { scrollIntoView?: unknown }).scrollIntoView;
    }
  });

  test.each([
    ['emptying the field', 'field'],
    ['reopening the overlay', 'reopen'],
  ])('%s after a search lists every clip at once, with no pause', async (_, how) => {
    const view = render(<QuickPasteOverlay open {...props} />);
    await type('meeting');
    expect(rowTexts()).toStrictEqual(['meeting notes']);
    if (how === 'field') {
      fireEvent.change(screen.getByTestId('overlay-search-input'), { target: { value: '' } });
    } else {
      view.rerender(<QuickPasteOverlay open={false} {...props} />);
      view.rerender(<QuickPasteOverlay open {...props} />);
    }
    expect(rowTexts()).toStrictEqual(['meeting notes', 'images/a.png', 'https://example.org']);
    expect(screen.getByTestId('quick-paste-chip-url').textContent).toBe('URLs1');
  });

  test('a click on a chip narrows the rows and gives the focus back to the field', async () => {
    await openOverlay();
    const chip = screen.getByTestId('quick-paste-chip-url');
    chip.focus();
    fireEvent.click(chip);
    expect(rowTexts()).toStrictEqual(['https://example.org']);
    expect(document.activeElement).toBe(screen.getByTestId('overlay-search-input'));
  });

  test('a search marks the matched range of the first line; chips without hits are hidden', async () => {
    await openOverlay();
    await type('meeting');
    expect(rowTexts()).toStrictEqual(['meeting notes']);
    expect(paletteRows()[0].querySelector('mark')?.textContent).toBe('meeting');
    expect(screen.queryAllByTestId(/^quick-paste-chip-/).map((c) => c.textContent)).toStrictEqual(['Tout']);
  });
});

describe('the rehearsal', () => {
  // The shell's side: rehearsing in a task of its own after the mount, until the overlay says it
  // is done.
  function Shell({ open = false }: { open?: boolean }) {
    const [rehearsing, setRehearsing] = useState(false);
    useEffect(() => {
      const timer = setTimeout(() => setRehearsing(true), 0);
      return () => clearTimeout(timer);
    }, []);
    return (
      <>
        <input data-testid="page-field" />
        <QuickPasteOverlay
          open={open}
          {...props}
          rehearsing={rehearsing}
          onRehearsed={() => {
            seenDuringRehearsal.push({
              rows: paletteRows().length,
              hidden: paletteRows().every((r) => r.closest<HTMLElement>('[aria-hidden="true"]')?.style.visibility === 'hidden'),
              overlay: document.querySelector('[data-testid="quick-paste-overlay"]') !== null,
            });
            setRehearsing(false);
          }}
        />
      </>
    );
  }
  let seenDuringRehearsal: { rows: number; hidden: boolean; overlay: boolean }[];
  beforeEach(() => {
    seenDuringRehearsal = [];
  });

  test('lays out the rows out of sight, once, and leaves nothing behind: no focus, no request, no overlay', async () => {
    render(<Shell />);
    screen.getByTestId('page-field').focus();
    await act(async () => vi.advanceTimersByTimeAsync(200));
    expect(seenDuringRehearsal).toStrictEqual([{ rows: 3, hidden: true, overlay: false }]);
    expect(paletteRows()).toStrictEqual([]);
    expect(document.activeElement).toBe(screen.getByTestId('page-field'));
    expect(bridge.callsOf('get_vault_items')).toStrictEqual([]);
    // Not even the picture of its image row: the answer would come to nothing.
    expect(bridge.callsOf('get_image_data')).toStrictEqual([]);
    expect(readFrecency().size).toBe(0);
  });

  test('an overlay already open is not rehearsed', async () => {
    render(<Shell open />);
    await act(async () => vi.advanceTimersByTimeAsync(200));
    expect(seenDuringRehearsal).toStrictEqual([]);
    expect(screen.getByTestId('quick-paste-overlay')).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByTestId('overlay-search-input'));
  });
});

describe('the copy road', () => {
  test.each<[string, string, [string, Record<string, unknown>][]]>([
    ['a text clip', '', [['copy_to_clipboard', { content: 'meeting notes\nline two' }]]],
    ['a generator', '/ts', [['copy_to_clipboard', { content: expect.stringMatching(/^\d{13}$/) }]]],
    [
      'a snippet',
      '/sig',
      [
        ['copy_to_clipboard', { content: 'Signature body\nsecond line' }],
        ['notify_snippet_pasted', { title: 'Signature' }],
      ],
    ],
  ])('Enter on %s copies, tells the shell, and closes 300 ms later', async (_, text, calls) => {
    await openOverlay();
    await type(text);
    const before = bridge.calls.length;
    key('Enter');
    await act(async () => vi.advanceTimersByTimeAsync(299));
    expect(bridge.calls.slice(before).filter(([n]) => n !== 'search_clips')).toStrictEqual(calls);
    expect(props.onCopied).toHaveBeenCalledTimes(1);
    expect(props.onClose).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(props.onClose).toHaveBeenCalledTimes(1);
    expect(props.onDismissWithoutHide).not.toHaveBeenCalled();
  });

  test('a clip copy records the paste and marks the row; an image goes through its own command', async () => {
    await openOverlay();
    fireEvent.click(paletteRows()[1]);
    await act(async () => vi.advanceTimersByTimeAsync(0));
    expect(bridge.callsOf('copy_image_to_clipboard')).toStrictEqual([{ id: 'i1' }]);
    expect(bridge.callsOf('copy_to_clipboard')).toStrictEqual([]);
    expect(readFrecency().get('i1')?.count).toBe(1);
    expect(paletteRows()[1].textContent).toContain('Copie!');
  });

  test('/uuid copies a fresh version 4 UUID', async () => {
    await openOverlay();
    await type('/uuid');
    key('Enter');
    await act(async () => vi.advanceTimersByTimeAsync(0));
    const [{ content }] = bridge.callsOf('copy_to_clipboard');
    expect(content).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  test('a refused native copy falls back to the web clipboard and hands over as usual', async () => {
    failing.add('copy_to_clipboard');
    webClipboard.mockResolvedValue(undefined);
    await openOverlay();
    key('Enter');
    await act(async () => vi.advanceTimersByTimeAsync(300));
    expect(webClipboard).toHaveBeenCalledWith('meeting notes\nline two');
    expect(props.onCopied).toHaveBeenCalledTimes(1);
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });

  test.each<[string, string, string, number]>([
    ['a text clip, both clipboards refusing', 'copy_to_clipboard', '', 0],
    ['an image clip', 'copy_image_to_clipboard', '', 1],
    ['a snippet, both clipboards refusing', 'copy_to_clipboard', '/sig', 0],
  ])('%s: an error toast, the overlay stays, nothing handed over', async (_, command, text, row) => {
    failing.add(command);
    await openOverlay();
    await type(text);
    fireEvent.click(paletteRows()[row]);
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    expect(toasts()).toStrictEqual([[COPY_FAILED_MESSAGE, 'error']]);
    expect(props.onCopied).not.toHaveBeenCalled();
    expect(props.onClose).not.toHaveBeenCalled();
    expect(bridge.callsOf('notify_snippet_pasted')).toStrictEqual([]);
    expect(readFrecency().size).toBe(0);
    expect(screen.getByTestId('quick-paste-overlay')).toBeTruthy();
  });
});

describe('large data', () => {
  test('a clip of 5 MB puts only its start in its row; choosing it copies the whole text', async () => {
    useClipStore.setState({ clips: [makeClip('big', { content: hugeText(), created_at: 10 }), ...clips] });
    await openOverlay();
    const row = screen.getByTestId('overlay-clip-big');
    expect(row.textContent!.length).toBeLessThan(TEXT_DISPLAY_LIMIT + 100);
    expect(row.textContent).not.toContain('tail');
    await type('head lorem');
    expect(screen.getByTestId('overlay-clip-big').querySelector('mark')?.textContent).toBe('head lorem');
    key('Enter');
    await act(async () => vi.advanceTimersByTimeAsync(0));
    const copies = bridge.callsOf('copy_to_clipboard');
    expect(copies).toHaveLength(1);
    expect(copies[0].content).toBe(hugeText());
  });

  test('"/" over 10,000 snippets draws a bounded number of rows; typing finds the last one', async () => {
    const many = Array.from({ length: 10000 }, (_, i) => snippet(i + 1, `Modele ${i + 1}`, `m${i + 1}`));
    bridge = installFakeBridge((name) => (name === 'get_vault_items' ? many : null));
    await openOverlay();
    await type('/');
    expect(paletteRows()).toHaveLength(4 + SNIPPET_ROW_LIMIT);
    await type('/m10000');
    expect(rowTexts()).toStrictEqual(['Modele 10000']);
    key('Enter');
    await act(async () => vi.advanceTimersByTimeAsync(0));
    expect(bridge.callsOf('copy_to_clipboard')).toStrictEqual([{ content: 'Modele 10000 body\nsecond line' }]);
  });
});

describe('leaving', () => {
  test.each([
    ['Ouvrir', () => fireEvent.click(screen.getByTitle('Ouvrir Brimel'))],
    ['Brimel complet', () => fireEvent.click(screen.getByText('Brimel complet'))],
  ])('%s keeps the window and brings it to the front', async (_, click) => {
    await openOverlay();
    click();
    expect(props.onDismissWithoutHide).toHaveBeenCalledTimes(1);
    expect(props.onClose).toHaveBeenCalledTimes(1);
    expect(props.onDismissWithoutHide.mock.invocationCallOrder[0]).toBeLessThan(props.onClose.mock.invocationCallOrder[0]);
    expect(bridge.callsOf('show_main_window')).toStrictEqual([{}]);
  });

  test.each([
    ['ArrowDown', false],
    ['ArrowUp', false],
    ['Enter', false],
    ['Escape', false],
    ['a', true],
    // The focus trap moves the focus itself, round the overlay's own controls.
    ['Tab', false],
  ])('a keydown of %s keeps its default action: %s', async (name, kept) => {
    await openOverlay();
    expect(fireEvent.keyDown(screen.getByTestId('overlay-search-input'), { key: name })).toBe(kept);
  });

  test('Tab and Shift+Tab keep the focus inside the overlay', async () => {
    await openOverlay();
    const overlay = screen.getByTestId('quick-paste-overlay');
    for (const shiftKey of [false, true]) {
      fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Tab', shiftKey });
      expect(overlay.contains(document.activeElement)).toBe(true);
    }
  });

  test('Escape and a click on the backdrop close; a click in the panel does not', async () => {
    await openOverlay();
    fireEvent.click(screen.getByTestId('overlay-search-input'));
    expect(props.onClose).not.toHaveBeenCalled();
    key('Escape');
    fireEvent.click(screen.getByTestId('quick-paste-overlay'));
    expect(props.onClose).toHaveBeenCalledTimes(2);
    expect(props.onDismissWithoutHide).not.toHaveBeenCalled();
  });

  test('a text selection that starts in the field and ends on the backdrop leaves it open', async () => {
    await openOverlay();
    const backdrop = screen.getByTestId('quick-paste-overlay');
    fireEvent.mouseDown(screen.getByTestId('overlay-search-input'));
    fireEvent.mouseUp(backdrop);
    fireEvent.click(backdrop);
    expect(props.onClose).not.toHaveBeenCalled();
  });

  test('">paste" + Enter pastes the newest non-secret clip like a chosen row', async () => {
    await openOverlay();
    await type('>dernier');
    key('Enter');
    await act(async () => vi.advanceTimersByTimeAsync(300));
    expect(bridge.callsOf('copy_to_clipboard')).toStrictEqual([{ content: 'meeting notes\nline two' }]);
    expect(props.onClose).toHaveBeenCalledTimes(1);
    expect(props.onDismissWithoutHide).not.toHaveBeenCalled();
  });

  test('reopening empties the text and selects the first row', async () => {
    const view = render(<QuickPasteOverlay open {...props} />);
    await act(async () => vi.advanceTimersByTimeAsync(100));
    await type('/sig');
    view.rerender(<QuickPasteOverlay open={false} {...props} />);
    expect(screen.queryByTestId('quick-paste-overlay')).toBeNull();
    view.rerender(<QuickPasteOverlay open {...props} />);
    expect((screen.getByTestId('overlay-search-input') as HTMLInputElement).value).toBe('');
  });

  // Closes and opens the overlay again, then types "/" for the snippets.
  const reopenInSnippetMode = async (view: ReturnType<typeof render>) => {
    view.rerender(<QuickPasteOverlay open={false} {...props} />);
    view.rerender(<QuickPasteOverlay open {...props} />);
    await act(async () => vi.advanceTimersByTimeAsync(100));
    await type('/');
  };

  test('an opening keeps the list read before while the vault revision holds, and reads it once it moves', async () => {
    forgetSnippets();
    let stored = snippets;
    let revision = '7.1';
    bridge = installFakeBridge((name) => (name === 'get_vault_items' ? stored : name === 'get_vault_revision' ? revision : null));
    const view = render(<QuickPasteOverlay open={false} {...props} />);
    const reopen = () => reopenInSnippetMode(view);
    await reopen();
    await reopen();
    expect(rowTexts().slice(4)).toStrictEqual(['Signature', 'Adresse', 'Bonjour']);
    expect(bridge.callsOf('get_vault_items')).toStrictEqual([{ folder: null }]);

    stored = [snippet(4, 'Nouveau', 'new'), ...snippets.slice(1)];
    revision = '7.2';
    await reopen();
    expect(rowTexts().slice(4)).toStrictEqual(['Nouveau', 'Adresse', 'Bonjour']);
    expect(bridge.callsOf('get_vault_items')).toStrictEqual([{ folder: null }, { folder: null }]);
    expect(bridge.callsOf('get_vault_revision')).toHaveLength(3);
  });

  test('the snippets are read at each opening: one made or removed meanwhile shows at the next', async () => {
    let stored = snippets;
    bridge = installFakeBridge((name) => (name === 'get_vault_items' ? stored : null));
    const view = render(<QuickPasteOverlay open={false} {...props} />);
    // Nothing is read while the overlay stays closed.
    expect(bridge.callsOf('get_vault_items')).toStrictEqual([]);
    const reopen = () => reopenInSnippetMode(view);
    await reopen();
    expect(rowTexts().slice(4)).toStrictEqual(['Signature', 'Adresse', 'Bonjour']);

    stored = [snippet(4, 'Nouveau', 'new'), ...snippets.slice(1)];
    await reopen();
    expect(rowTexts().slice(4)).toStrictEqual(['Nouveau', 'Adresse', 'Bonjour']);
    expect(bridge.callsOf('get_vault_items')).toStrictEqual([{ folder: null }, { folder: null }]);

    // A failed read lists no snippet rather than the last ones.
    stored = [];
    bridge = installFakeBridge((name) => {
      if (name === 'get_vault_items') throw new Error('database is locked');
      return null;
    });
    await reopen();
    expect(rowTexts()).toStrictEqual(['UUID v4', 'Date ISO', 'Heure', 'Timestamp']);
  });

  test('an answer that comes after the overlay has closed is dropped for the next opening\'s', async () => {
    const answers: Deferred<VaultItem[]>[] = [];
    bridge = installFakeBridge((name) => {
      if (name !== 'get_vault_items') return null;
      answers.push(deferred<VaultItem[]>());
      return answers[answers.length - 1].promise;
    });
    const view = render(<QuickPasteOverlay open {...props} />);
    view.rerender(<QuickPasteOverlay open={false} {...props} />);
    view.rerender(<QuickPasteOverlay open {...props} />);
    await act(async () => vi.advanceTimersByTimeAsync(100));
    await type('/');
    await act(async () => answers[1].resolve([snippet(5, 'Frais', null)]));
    await act(async () => answers[0].resolve(snippets));
    expect(rowTexts().slice(4)).toStrictEqual(['Frais']);
  });
});
