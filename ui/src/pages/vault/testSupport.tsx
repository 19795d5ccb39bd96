// A snippet record and the snippets tab over a fake bridge, for the vault page's tests.
import { act, render, screen } from '@testing-library/react';
import type { VaultItem } from '../../api/types';
import type { FakeBridge } from '../../test/fakeBridge';
import { installAnswers, type Answers } from '../automations/testSupport';
import { SnippetsTab } from './SnippetsTab';

export function makeSnippet(id: number, over: Partial<VaultItem> = {}): VaultItem {
  return { id, title: `snippet ${id}`, content: `content ${id}`, folder: 'General', shortcut: null, type: 'text', created_at: 0, updated_at: 0, ...over };
}

/** Renders the tab with folders and snippets answered from `byFolder` unless `answers` says otherwise. */
export async function renderSnippetsTab(byFolder: Record<string, VaultItem[]>, answers: Answers = {}): Promise<FakeBridge> {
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
