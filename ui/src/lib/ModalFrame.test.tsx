import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterEach, expect, test, vi } from 'vitest';
import { TriggerForm } from '../pages/automations/TriggerForm';
import { BundleDialog } from '../pages/settings/BundleDialog';
import { ImportEspansoModal } from '../pages/settings/ImportEspansoModal';
import { CredentialForm } from '../pages/vault/CredentialForm';
import { SnippetEditor } from '../pages/vault/SnippetEditor';
import { NotionPicker } from '../pages/clips/NotionPicker';
import { installFakeBridge } from '../test/fakeBridge';
import { ConfirmDialog } from './ConfirmDialog';

afterEach(cleanup);

const never = () => new Promise<never>(() => undefined);

type Modal = [string, string, (onClose: () => void) => ReactElement, string?];
const modals: Modal[] = [
  ['the snippet editor', 'snippet-editor', (onClose) => <SnippetEditor folders={['General']} onSave={never} onClose={onClose} />],
  ['the credential form', 'credential-form', (onClose) => <CredentialForm onSave={never} onClose={onClose} />],
  ['the trigger form', 'trigger-form', (onClose) => <TriggerForm onSave={never} onClose={onClose} />],
  ['the bundle dialog', 'bundle-dialog', (onClose) => <BundleDialog mode="export" onClose={onClose} />],
  ['the espanso modal', 'import-espanso-modal', (onClose) => <ImportEspansoModal onClose={onClose} />],
  ['the Notion picker', 'notion-page-picker', (onClose) => <NotionPicker variant="dialog" onPick={vi.fn()} onClose={onClose} />, 'notion-picker-close'],
  [
    'the confirm dialog',
    'confirm-dialog',
    (onClose) => <ConfirmDialog question="Supprimer ?" confirmLabel="Supprimer" onAnswer={(yes) => yes || onClose()} />,
    'confirm-dialog-cancel',
  ],
];

test.each(modals)('%s closes on a click on the backdrop or its close button, not on a click or a drag out of the panel', (_, testId, make, closeId) => {
  installFakeBridge();
  const onClose = vi.fn();
  render(make(onClose));
  const backdrop = screen.getByTestId(testId);
  const panel = backdrop.firstElementChild as HTMLElement;
  const field = panel.querySelector('input') ?? panel.querySelector('p')!;

  fireEvent.mouseDown(panel);
  fireEvent.click(panel);
  // A text selection that starts in a field and ends on the backdrop: the release clicks their
  // common ancestor, the backdrop.
  fireEvent.mouseDown(field);
  fireEvent.mouseUp(backdrop);
  fireEvent.click(backdrop);
  expect(onClose).not.toHaveBeenCalled();

  fireEvent.mouseDown(backdrop);
  fireEvent.mouseUp(backdrop);
  fireEvent.click(backdrop);
  expect(onClose).toHaveBeenCalledTimes(1);

  fireEvent.click(screen.getByTestId(closeId ?? `${testId}-close`));
  expect(onClose).toHaveBeenCalledTimes(2);
});

test.each(modals)('%s takes the focus when it opens and gives it back to what held it when it closes', async (_, testId, make) => {
  installFakeBridge();
  function Page({ open }: { open: boolean }) {
    return (
      <>
        <button type="button">opener</button>
        {open && make(vi.fn())}
      </>
    );
  }
  const { rerender } = render(<Page open={false} />);
  const opener = screen.getByText('opener');
  opener.focus();
  rerender(<Page open />);
  expect(screen.getByTestId(testId).contains(document.activeElement)).toBe(true);
  rerender(<Page open={false} />);
  await waitFor(() => expect(document.activeElement).toBe(opener));
});
