import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import { installAnswers } from '../automations/testSupport';
import { makeSnippet } from './testSupport';
import { VaultPage } from './VaultPage';

afterEach(cleanup);

test('opens on Snippets; only the active tab exists, and coming back starts the snippets afresh', async () => {
  const bridge = installAnswers({
    get_vault_folders: () => ['Archive', 'General'],
    get_vault_items: (a) => [makeSnippet(a.folder === 'Archive' ? 1 : 2, { folder: a.folder as string })],
  });
  render(<VaultPage />);
  await act(async () => undefined);
  const tab = (id: string) => screen.getByTestId(`vault-tab-${id}`);
  expect(tab('snippets').getAttribute('aria-selected')).toBe('true');
  expect(screen.queryByTestId('credentials-locked')).toBeNull();

  fireEvent.click(screen.getAllByTestId('vault-folder')[0]);
  await act(async () => undefined);
  expect(screen.getByTestId('snippets-folder').textContent).toBe('Archive');

  fireEvent.click(tab('credentials'));
  expect(screen.queryByTestId('snippets-tab')).toBeNull();
  expect(screen.getByTestId('credentials-locked')).toBeTruthy();
  expect(tab('credentials').getAttribute('aria-selected')).toBe('true');

  fireEvent.click(tab('snippets'));
  await act(async () => undefined);
  expect(screen.queryByTestId('credentials-locked')).toBeNull();
  expect(screen.getByTestId('snippets-folder').textContent).toBe('General');
  expect(bridge.callsOf('get_vault_folders')).toHaveLength(2);
});
