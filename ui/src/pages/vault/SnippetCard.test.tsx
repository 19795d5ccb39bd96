import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { VaultItem } from '../../api/types';
import { installAnswers, type Answers } from '../automations/testSupport';
import type { FakeBridge } from '../../test/fakeBridge';
import { SnippetCard } from './SnippetCard';
import { makeSnippet } from './testSupport';

let webClipboard: ReturnType<typeof vi.fn>;

beforeEach(() => {
  webClipboard = vi.fn(() => Promise.resolve());
  Object.defineProperty(navigator, 'clipboard', { value: { writeText: webClipboard }, configurable: true });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function renderCard(item: VaultItem, answers: Answers = {}): FakeBridge {
  const bridge = installAnswers(answers);
  render(<SnippetCard item={item} onEdit={() => undefined} onDelete={() => undefined} />);
  return bridge;
}

const badge = () => screen.getByTestId('snippet-type-badge');
const copyButton = () => screen.getByTitle('Copier');
const showsCheck = () => copyButton().querySelector('.lucide-check') !== null;

describe('what the card shows', () => {
  test.each<[string, string]>([
    ['text', 'bg-indigo-500'],
    ['code', 'bg-amber-500'],
    ['email', 'bg-emerald-500'],
    ['url', 'bg-cyan-500'],
    ['snippet', 'bg-indigo-500'],
    ['json', 'bg-indigo-500'],
  ])('type %j: badge %s, its text unchanged', (type, colour) => {
    renderCard(makeSnippet(1, { type }));
    expect(badge().className).toContain(colour);
    expect(badge().textContent).toBe(type);
  });

  test.each<[string, number, string]>([
    ['120 characters, whole', 120, 'x'.repeat(120)],
    ['121 characters, cut to 120 and "…"', 121, `${'x'.repeat(120)}\u2026`],
  ])('a content of %s', (_, length, shown) => {
    renderCard(makeSnippet(1, { content: 'x'.repeat(length) }));
    expect(screen.getByTestId('snippet-preview').textContent).toBe(shown);
  });

  test.each<[string | null, string | null]>([
    ['sig', '/sig'],
    [null, null],
  ])('shortcut %j gives the chip %j', (shortcut, chip) => {
    renderCard(makeSnippet(1, { shortcut }));
    expect(screen.queryByTestId('snippet-shortcut-chip')?.textContent ?? null).toBe(chip);
  });
});

describe('copying', () => {
  test.each<[string, Answers, boolean, string[]]>([
    ['through the native clipboard', {}, true, []],
    ['through the page clipboard when the native one fails', { copy_to_clipboard: () => Promise.reject('no display') }, true, ['Bonjour']],
    ['with both refusing', { copy_to_clipboard: () => Promise.reject('no display') }, false, ['Bonjour']],
  ])('%s: the check mark shows for 1500 ms', async (_, answers, webAccepts, webWrites) => {
    vi.useFakeTimers();
    if (!webAccepts) webClipboard.mockImplementation(() => Promise.reject(new DOMException('denied')));
    const bridge = renderCard(makeSnippet(1, { content: 'Bonjour' }), answers);
    expect(showsCheck()).toBe(false);
    fireEvent.click(copyButton());
    await act(async () => undefined);
    expect(bridge.callsOf('copy_to_clipboard')).toStrictEqual([{ content: 'Bonjour' }]);
    expect(webClipboard.mock.calls.map(([text]) => text)).toStrictEqual(webWrites);
    expect(bridge.callsOf('notify_snippet_pasted')).toStrictEqual([]);
    expect(showsCheck()).toBe(true);
    await act(async () => vi.advanceTimersByTime(1499));
    expect(showsCheck()).toBe(true);
    await act(async () => vi.advanceTimersByTime(1));
    expect(showsCheck()).toBe(false);
  });
});
