import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import type { NotionPage } from '../../api/types';
import { installFakeBridge, type FakeBridge } from '../../test/fakeBridge';
import { NotionPicker, type NotionPickerProps } from './NotionPicker';
import { NOTION_SEARCH_DELAY_MS } from './notionPickerLooks';

const page: NotionPage = { id: 'p1', title: 'Journal', url: 'https://notion.so/p1' };
let answer: () => unknown;
let bridge: FakeBridge;

beforeEach(() => {
  vi.useFakeTimers();
  answer = () => [page];
  bridge = installFakeBridge(() => answer());
});

afterEach(() => {
  cleanup();
  vi.clearAllTimers();
  vi.useRealTimers();
});

async function pass(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const variants = {
  dialog: {
    frame: 'notion-page-picker',
    placeholder: 'Rechercher une page Notion...',
    sentAtOnce: false,
    sent: 'jo',
    result: 'notion-result-p1',
    none: 'Aucune page trouvee.',
    failed: 'Erreur de recherche',
  },
  inline: {
    frame: 'notion-picker',
    placeholder: 'Chercher page Notion...',
    sentAtOnce: true,
    sent: ' jo ',
    result: 'notion-page-p1',
    none: 'Aucune page trouvee',
    failed: 'Aucune page trouvee',
  },
};
type Variant = keyof typeof variants;

function renderPicker(variant: Variant) {
  const onPick = vi.fn();
  const props: NotionPickerProps = variant === 'dialog' ? { variant, onPick, onClose: vi.fn() } : { variant, onPick };
  render(<NotionPicker {...props} />);
  const field = screen.getByPlaceholderText(variants[variant].placeholder);
  const type = (text: string) => fireEvent.change(field, { target: { value: text } });
  return { onPick, field, type, text: () => screen.getByTestId(variants[variant].frame).textContent };
}

test.each(Object.keys(variants) as Variant[])('the %s picker sends its search when it should, and hands the clicked page over', async (variant) => {
  const want = variants[variant];
  const { onPick, field, type } = renderPicker(variant);
  expect(document.activeElement).toBe(field);
  type(' jo ');
  expect(bridge.callsOf('notion_search_pages')).toStrictEqual(want.sentAtOnce ? [{ query: want.sent }] : []);
  await pass(NOTION_SEARCH_DELAY_MS);
  expect(bridge.callsOf('notion_search_pages')).toStrictEqual([{ query: want.sent }]);
  fireEvent.click(screen.getByTestId(want.result));
  expect(onPick.mock.calls).toStrictEqual([[page]]);
});

const outcomes: ['finds nothing' | 'fails', 'none' | 'failed', () => unknown][] = [
  ['finds nothing', 'none', () => []],
  ['fails', 'failed', () => { throw 'Notion API key not configured'; }],
];

test.each((Object.keys(variants) as Variant[]).flatMap((variant) => outcomes.map(([what, shown, reply]) => [variant, what, shown, reply] as const)))(
  'in the %s picker, a search that %s says so, in the picker\'s own words',
  async (variant, _what, shown, reply) => {
    answer = reply;
    const { type, text } = renderPicker(variant);
    type('jo');
    await pass(NOTION_SEARCH_DELAY_MS);
    expect(text()).toContain(variants[variant][shown]);
    expect(text()).not.toContain('Notion API key not configured');
    expect(screen.queryByRole('button', { name: 'Journal' })).toBeNull();
  },
);
