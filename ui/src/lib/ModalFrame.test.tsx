import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterEach, expect, test, vi } from 'vitest';
import { TriggerForm } from '../pages/automations/TriggerForm';
import { BundleDialog } from '../pages/settings/BundleDialog';
import { ImportEspansoModal } from '../pages/settings/ImportEspansoModal';
import { CredentialForm } from '../pages/vault/CredentialForm';
import { SnippetEditor } from '../pages/vault/SnippetEditor';
import { installFakeBridge } from '../test/fakeBridge';

afterEach(cleanup);

const never = () => new Promise<never>(() => undefined);

const modals: [string, string, (onClose: () => void) => ReactElement][] = [
  ['the snippet editor', 'snippet-editor', (onClose) => <SnippetEditor folders={['General']} onSave={never} onClose={onClose} />],
  ['the credential form', 'credential-form', (onClose) => <CredentialForm onSave={never} onClose={onClose} />],
  ['the trigger form', 'trigger-form', (onClose) => <TriggerForm onSave={never} onClose={onClose} />],
  ['the bundle dialog', 'bundle-dialog', (onClose) => <BundleDialog mode="export" onClose={onClose} />],
  ['the espanso modal', 'import-espanso-modal', (onClose) => <ImportEspansoModal onClose={onClose} />],
];

test.each(modals)('%s closes on a click on the backdrop or its close button, not on a click or a drag out of the panel', (_, testId, make) => {
  installFakeBridge();
  const onClose = vi.fn();
  render(make(onClose));
  const backdrop = screen.getByTestId(testId);
  const panel = backdrop.firstElementChild as HTMLElement;
  const field = panel.querySelector('input')!;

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

  fireEvent.click(screen.getByTestId(`${testId}-close`));
  expect(onClose).toHaveBeenCalledTimes(2);
});
