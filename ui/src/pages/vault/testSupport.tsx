// A snippet record and the snippets tab over a fake bridge, for the vault page's tests.
import { act, render, screen } from '@testing-library/react';
import type { VaultItem } from '../../api/types';
import type { FakeBridge } from '../../test/fakeBridge';
import { fakeHeights } from '../../test/layout';
import { installAnswers, type Answers } from '../automations/testSupport';
import { SnippetsTab } from './SnippetsTab';

export function makeSnippet(id: number, over: Partial<VaultItem> = {}): VaultItem {
  return { id, title: `snippet ${id}`, content: `content ${id}`, folder: 'General', shortcut: null, type: 'text', created_at: 0, updated_at: 0, ...over };
}

/**
 * The height of the tab's scrolling list and of each card, as a window would lay them out. Cards
 * measure what the list estimates for them, so that the offsets of cards not drawn yet are exact.
 */
export const SNIPPETS_VIEWPORT_PX = 600;
export const SNIPPET_CARD_PX = 84;

/** Gives the snippet list a layout (jsdom has none), so that its virtualiser draws the cards in view. */
export function layOutSnippets(): void {
  fakeHeights((el) => {
    if (el.dataset.testid === 'snippets-scroll') return SNIPPETS_VIEWPORT_PX;
    return el.hasAttribute('data-index') ? SNIPPET_CARD_PX : 0;
  });
}

/**
 * Renders the tab, laid out, with folders and snippets answered from `byFolder` unless `answers`
 * says otherwise. The layout stays until `vi.restoreAllMocks`.
 */
export async function renderSnippetsTab(byFolder: Record<string, VaultItem[]>, answers: Answers = {}): Promise<FakeBridge> {
  layOutSnippets();
  const bridge = installAnswers({
    get_vault_folders: () => Object.keys(byFolder),
    get_vault_items: (a) => byFolder[a.folder as string] ?? [],
    ...answers,
  });
  render(<SnippetsTab />);
  await act(async () => undefined);
  return bridge;
}

export const folderNames = () => screen.queryAllByTestId('vault-folder').map((b) => b.textContent);
export const chosenFolder = () => screen.getByTestId('snippets-folder').textContent;
export const cardIds = () => screen.queryAllByTestId(/^snippet-card-\d+$/).map((c) => Number(c.dataset.testid!.slice('snippet-card-'.length)));
