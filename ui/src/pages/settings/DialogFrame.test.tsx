import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterEach, expect, test, vi } from 'vitest';
import { installFakeBridge } from '../../test/fakeBridge';
import { BundleDialog } from './BundleDialog';
import { ImportEspansoModal } from './ImportEspansoModal';

afterEach(cleanup);

const dialogs: [string, string, (onClose: () => void) => ReactElement][] = [
  ['the bundle dialog', 'bundle-dialog', (onClose) => <BundleDialog mode="export" onClose={onClose} />],
  ['the espanso modal', 'import-espanso-modal', (onClose) => <ImportEspansoModal onClose={onClose} />],
];

test.each(dialogs)('%s closes on a click on the backdrop or its close button, not on a click or a drag out of the panel', (_, testId, make) => {
  installFakeBridge();
  const onClose = vi.fn();
  render(make(onClose));
  const backdrop = screen.getByTestId(testId);
  const panel = screen.getByRole('dialog');
  const field = panel.querySelector('input')!;

  fireEvent.mouseDown(panel);
  fireEvent.click(panel);
  fireEvent.mouseDown(field);
  fireEvent.mouseUp(backdrop);
  // A press and release on two elements clicks their common ancestor.
  fireEvent.click(backdrop);
  expect(onClose).not.toHaveBeenCalled();

  fireEvent.mouseDown(backdrop);
  fireEvent.click(backdrop);
  expect(onClose).toHaveBeenCalledTimes(1);

  fireEvent.click(screen.getByTestId(`${testId}-close`));
  expect(onClose).toHaveBeenCalledTimes(2);
});
