import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import { askConfirm } from '../stores/confirmStore';
import { ConfirmHost } from './ConfirmDialog';

afterEach(cleanup);

function ask(question: string): { answer: () => boolean | undefined } {
  let answer: boolean | undefined;
  act(() => void askConfirm(question).then((yes) => (answer = yes)));
  return { answer: () => answer };
}

test.each<[string, () => void, boolean]>([
  ['the confirm button', () => fireEvent.click(screen.getByTestId('confirm-dialog-accept')), true],
  ['"Annuler"', () => fireEvent.click(screen.getByTestId('confirm-dialog-cancel')), false],
  ['the close button', () => fireEvent.click(screen.getByTestId('confirm-dialog-close')), false],
  ['the backdrop', () => fireEvent.click(screen.getByTestId('confirm-dialog')), false],
  ['Escape', () => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' }), false],
])('the page draws the question; %s answers %s and closes it', async (_, act_, expected) => {
  render(<ConfirmHost />);
  const question = ask('Supprimer "Client Borea" ?');
  expect(screen.getByTestId('confirm-dialog-question').textContent).toBe('Supprimer "Client Borea" ?');
  expect(screen.getByTestId('confirm-dialog-accept').textContent).toBe('Supprimer');
  // Enter alone on the dialog deletes nothing: "Annuler" has the focus.
  expect(document.activeElement).toBe(screen.getByTestId('confirm-dialog-cancel'));
  await act(async () => act_());
  expect(question.answer()).toBe(expected);
  expect(screen.queryByTestId('confirm-dialog')).toBeNull();
});

test('a second question answers the first with no and takes its place', async () => {
  render(<ConfirmHost />);
  const first = ask('Supprimer ce webhook ?');
  const second = ask('Supprimer ce trigger ?');
  await act(async () => undefined);
  expect(first.answer()).toBe(false);
  expect(screen.getByTestId('confirm-dialog-question').textContent).toBe('Supprimer ce trigger ?');
  await act(async () => fireEvent.click(screen.getByTestId('confirm-dialog-accept')));
  expect(second.answer()).toBe(true);
});
