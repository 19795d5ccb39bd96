import { act, cleanup, render } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, expect, test, vi } from 'vitest';
import { deferred } from '../test/deferred';
import { useFormSave, type FormSave } from './useFormSave';

afterEach(cleanup);

function mount(onClose: () => void, strict: boolean) {
  const held: { save?: FormSave } = {};
  function Form() {
    held.save = useFormSave(onClose);
    return null;
  }
  const view = render(strict ? <StrictMode><Form /></StrictMode> : <Form />);
  return { held, view };
}

// A development build mounts every component twice: the form must still close on success.
test.each([false, true])('a successful save closes the form (strict mode %s)', async (strict) => {
  const onClose = vi.fn();
  const { held } = mount(onClose, strict);
  await act(() => held.save!.submit(null, async () => undefined));
  expect(onClose).toHaveBeenCalledTimes(1);
});

test('a save that ends after the form was closed does not close it again, and one at a time runs', async () => {
  const onClose = vi.fn();
  const { held, view } = mount(onClose, true);
  const answer = deferred();
  const save = vi.fn(() => answer.promise);
  let first!: Promise<void>;
  act(() => {
    first = held.save!.submit(null, save);
  });
  await act(() => held.save!.submit(null, save));
  expect(save).toHaveBeenCalledTimes(1);
  view.unmount();
  answer.resolve(undefined);
  await first;
  expect(onClose).not.toHaveBeenCalled();
});
