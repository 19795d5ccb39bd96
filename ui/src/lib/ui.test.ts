import { afterEach, beforeEach, describe, expect, it, test, vi } from 'vitest';
import {
  CLIP_STORE_LIMIT,
  cn,
  contentTypeBorder,
  contentTypeBorders,
  contentTypeColor,
  contentTypeColors,
  contentTypeStyles,
  copyText,
  displayLines,
  displayText,
  firstLines,
  pageTitles,
  projectPalette,
  timeAgo,
  TEXT_DISPLAY_LIMIT,
  truncateText,
  typeFilterOptions,
} from './ui';

const SECOND = 1000;
const MINUTE = 60 * SECOND;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

describe('timeAgo', () => {
  const now = Date.UTC(2026, 5, 15, 12, 0, 0);

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(now);
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  test.each([
    ['now', 0, 'less than a minute ago'],
    ['29 s ago', -29 * SECOND, 'less than a minute ago'],
    ['31 s ago', -31 * SECOND, '1 minute ago'],
    ['89 s ago', -89 * SECOND, '1 minute ago'],
    ['91 s ago', -91 * SECOND, '2 minutes ago'],
    ['44 min 29 s ago', -(44 * MINUTE + 29 * SECOND), '44 minutes ago'],
    ['45 min ago', -45 * MINUTE, 'about 1 hour ago'],
    ['89 min ago', -89 * MINUTE, 'about 1 hour ago'],
    ['90 min ago', -90 * MINUTE, 'about 2 hours ago'],
    ['23 h ago', -23 * HOUR, 'about 23 hours ago'],
    ['24 h ago', -24 * HOUR, '1 day ago'],
    ['41 h ago', -41 * HOUR, '1 day ago'],
    ['42 h ago', -42 * HOUR, '2 days ago'],
    ['29 days ago', -29 * DAY, '29 days ago'],
    ['30 days ago', -30 * DAY, 'about 1 month ago'],
    ['59 days ago', -59 * DAY, 'about 2 months ago'],
    ['60 days ago', -60 * DAY, '2 months ago'],
    ['in 1 minute', MINUTE, 'in 1 minute'],
    ['in one hour', HOUR, 'in about 1 hour'],
    ['in 3 days', 3 * DAY, 'in 3 days'],
  ])('%s reads "%s"', (_name, offset, expected) => {
    expect(timeAgo(now + offset)).toBe(expected);
  });

  test.each([
    ['13 months ago', Date.UTC(2025, 4, 15, 12), 'about 1 year ago'],
    ['16 months ago', Date.UTC(2025, 1, 15, 12), 'over 1 year ago'],
    ['22 months ago', Date.UTC(2024, 7, 15, 12), 'almost 2 years ago'],
    ['2 years 1 month ago', Date.UTC(2024, 4, 15, 12), 'about 2 years ago'],
    ['3 years 5 months ago', Date.UTC(2023, 0, 15, 12), 'over 3 years ago'],
  ])('%s reads "%s"', (_name, when, expected) => {
    expect(timeAgo(when)).toBe(expected);
  });

  it('rejects an invalid time', () => {
    expect(() => timeAgo(Number.NaN)).toThrow(RangeError);
  });
});

describe('cn', () => {
  test.each<[string, Parameters<typeof cn>, string]>([
    ['later spacing on the same side wins', ['px-2', false, 'px-4'], 'px-4'],
    ['falsy parts are skipped', ['a', null, undefined, 0, '', 'b'], 'a b'],
    ['lists are flattened', [['a', ['b', false && 'c']], 'd'], 'a b d'],
    ['maps keep the names whose condition holds', [{ on: true, off: false }, 'x'], 'on x'],
    ['non-conflicting classes keep their order', ['p-2 flex', 'mt-1'], 'p-2 flex mt-1'],
    ['a later theme text colour replaces an earlier one', ['text-text-primary', 'text-text-secondary'], 'text-text-secondary'],
    ['a theme text colour and a font size both stay', ['text-sm', 'text-text-muted'], 'text-sm text-text-muted'],
    ['a later theme background replaces an earlier one', ['bg-surface hover:bg-surface-elevated', 'bg-accent/20'], 'hover:bg-surface-elevated bg-accent/20'],
    ['a side border colour survives a general border colour before it', ['border-border', 'border-l-accent'], 'border-border border-l-accent'],
    ['different sides do not conflict', ['px-2', 'py-4'], 'px-2 py-4'],
  ])('%s', (_name, parts, expected) => {
    expect(cn(...parts)).toBe(expected);
  });
});

describe('truncateText', () => {
  test.each([
    ['a text of exactly n characters is unchanged', 'abcdefghij', 10, 'abcdefghij'],
    ['a longer text is cut to n characters and an ellipsis', 'abcdefghij', 9, 'abcdefghi\u2026'],
    ['a shorter text is unchanged', 'abc', 10, 'abc'],
    ['the empty text is unchanged', '', 0, ''],
    ['n = 0 leaves only the ellipsis', 'abc', 0, '\u2026'],
  ])('%s', (_name, text, n, expected) => {
    expect(truncateText(text, n)).toBe(expected);
  });
});

describe('firstLines', () => {
  test.each([
    ['a single line is returned whole for n = 1', 'one line only', 1, 'one line only'],
    ['a single line is returned whole for a large n', 'one line only', 5, 'one line only'],
    ['only the first n lines are kept', 'a\nb\nc\nd', 2, 'a\nb'],
    ['fewer lines than n returns the text whole', 'a\nb', 3, 'a\nb'],
    ['blank lines count as lines', 'a\n\nb', 2, 'a\n'],
    ['a text ending in a line feed keeps its last empty line', 'a\nb\n', 3, 'a\nb\n'],
    ['n = 0 gives the empty text', 'a\nb', 0, ''],
  ])('%s', (_name, text, n, expected) => {
    expect(firstLines(text, n)).toBe(expected);
  });
});

describe('the shown start of a text', () => {
  const limit = TEXT_DISPLAY_LIMIT;
  const long = 'x'.repeat(limit + 5);

  test.each([
    ['a text at the limit is shown whole', 'x'.repeat(limit), 'x'.repeat(limit)],
    ['a longer one is cut at the limit', long, `${'x'.repeat(limit)}\u2026`],
  ])('%s', (_name, text, expected) => {
    expect(displayText(text)).toBe(expected);
  });

  test.each([
    ['short lines of a long text are kept whole, without the ellipsis', `a\nb\n${long}`, 2, 'a\nb'],
    ['a first line longer than the limit is cut', `${long}\nb`, 1, `${'x'.repeat(limit)}\u2026`],
    ['lines past the limit are not reached', `a\n${long}\nc`, 3, `a\n${'x'.repeat(limit - 2)}\u2026`],
  ])('%s', (_name, text, n, expected) => {
    expect(displayLines(text, n)).toBe(expected);
  });
});

describe('content type styles', () => {
  test.each([
    ['credential', 'bg-red-500', 'border-l-red-500'],
    ['secret', 'bg-red-600', 'border-l-red-600'],
    ['json', 'bg-accent', 'border-l-accent'],
    ['url', 'bg-cyan-500', 'border-l-cyan-500'],
    ['unknown', 'bg-indigo-500', 'border-l-indigo-500'],
    ['toString', 'bg-indigo-500', 'border-l-indigo-500'],
    ['', 'bg-indigo-500', 'border-l-indigo-500'],
  ])('type "%s" gets %s and %s', (type, badge, border) => {
    expect(contentTypeColor(type)).toBe(badge);
    expect(contentTypeBorder(type)).toBe(border);
  });

  it('falls back to the text style for a missing type', () => {
    expect(contentTypeColor(undefined)).toBe('bg-indigo-500');
    expect(contentTypeBorder(null)).toBe('border-l-indigo-500');
  });

  it('derives the badge and border tables from the style table', () => {
    for (const [type, style] of Object.entries(contentTypeStyles)) {
      expect(contentTypeColors[type]).toBe(style.color);
      expect(contentTypeBorders[type]).toBe(style.border);
    }
    expect(Object.keys(contentTypeColors)).toEqual(Object.keys(contentTypeStyles));
  });

  it('offers every filter chip type a style', () => {
    for (const { value } of typeFilterOptions) {
      if (value !== 'all') expect(contentTypeStyles).toHaveProperty(value);
    }
  });
});

describe('shared constants', () => {
  it('lists the type filter chips in order', () => {
    expect(typeFilterOptions.map((o) => o.value)).toEqual([
      'all', 'text', 'url', 'code', 'image', 'json', 'email', 'secret',
    ]);
  });

  it('starts the project palette with the two accents and has ten distinct colours', () => {
    expect(projectPalette.slice(0, 2)).toEqual(['#2955ff', '#00d4ff']);
    expect(new Set(projectPalette).size).toBe(10);
  });

  it('titles every page and caps the clip store at 500', () => {
    expect(Object.keys(pageTitles).sort()).toEqual(
      ['automations', 'clips', 'pinned', 'projects', 'settings', 'stats', 'vault'],
    );
    expect(CLIP_STORE_LIMIT).toBe(500);
  });
});

describe('copyText', () => {
  const original = Object.getOwnPropertyDescriptor(navigator, 'clipboard');

  afterEach(() => {
    if (original) Object.defineProperty(navigator, 'clipboard', original);
    else delete (navigator as { clipboard?: unknown }).clipboard;
  });

  function stubClipboard(writeText: (text: string) => Promise<void>) {
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  }

  it('writes the text and resolves once the write is accepted', async () => {
    const writeText = vi.fn(() => Promise.resolve());
    stubClipboard(writeText);
    await expect(copyText('hello')).resolves.toBeUndefined();
    expect(writeText).toHaveBeenCalledWith('hello');
  });

  it('rejects when the clipboard refuses the write', async () => {
    stubClipboard(() => Promise.reject(new Error('denied')));
    await expect(copyText('x')).rejects.toThrow('denied');
  });

  it('rejects rather than throwing when no clipboard is available', async () => {
    Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
    const result = copyText('x');
    expect(result).toBeInstanceOf(Promise);
    await expect(result).rejects.toThrow(TypeError);
  });
});
