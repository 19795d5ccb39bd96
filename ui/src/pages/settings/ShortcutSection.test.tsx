import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { deferred } from '../../test/deferred';
import type { HotkeyRecorderProps } from './HotkeyRecorder';
import { fail, renderSettings, settle, toasts } from './testSupport';

// A recorder that reports the combination a test names, and shows what its host gives it.
let nextCombination = '';
vi.mock('./HotkeyRecorder', () => ({
  HotkeyRecorder: ({ value, onChange, saving }: HotkeyRecorderProps) => (
    <button type="button" data-testid="recorder" data-saving={String(Boolean(saving))} onClick={() => onChange(nextCombination)}>
      {value}
    </button>
  ),
}));

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const recorder = () => screen.getByTestId('recorder');
async function record(combination: string) {
  nextCombination = combination;
  fireEvent.click(recorder());
  await settle();
}

describe('the overlay shortcut row', () => {
  test('shows the stored combination', async () => {
    await renderSettings({}, { get_global_shortcut: () => 'Super+F9' });
    expect(recorder().textContent).toBe('Super+F9');
  });

  test('recording the saved combination sends nothing and says nothing', async () => {
    const { bridge } = await renderSettings({}, { get_global_shortcut: () => 'Control+Alt+J' });
    await record('Control+Alt+J');
    expect(bridge.callsOf('set_global_shortcut')).toStrictEqual([]);
    expect(toasts()).toStrictEqual([]);
  });

  test('a new combination is shown, saved with the saving flag on, and then counts as saved', async () => {
    const answer = deferred();
    const { bridge } = await renderSettings({}, { set_global_shortcut: () => answer.promise });
    nextCombination = 'Control+Alt+K';
    fireEvent.click(recorder());
    expect([recorder().textContent, recorder().dataset.saving]).toStrictEqual(['Control+Alt+K', 'true']);
    expect(bridge.callsOf('set_global_shortcut')).toStrictEqual([{ shortcut: 'Control+Alt+K' }]);
    await act(async () => answer.resolve(null));
    expect([recorder().textContent, recorder().dataset.saving]).toStrictEqual(['Control+Alt+K', 'false']);
    expect(toasts()).toStrictEqual([['Raccourci mis a jour', 'success']]);

    await record('Control+Alt+K');
    expect(bridge.callsOf('set_global_shortcut')).toHaveLength(1);
  });

  test('a refused combination stays on show; the old one, no longer registered, can be sent again', async () => {
    const { bridge } = await renderSettings({}, { set_global_shortcut: fail('unknown key "Nope" in the shortcut "Control+Nope"') });
    await record('Control+Nope');
    expect([recorder().textContent, recorder().dataset.saving]).toStrictEqual(['Control+Nope', 'false']);
    expect(toasts()).toStrictEqual([['Erreur raccourci: unknown key "Nope" in the shortcut "Control+Nope"', 'error']]);

    await record('Control+Shift+Space');
    expect(bridge.callsOf('set_global_shortcut')).toStrictEqual([{ shortcut: 'Control+Nope' }, { shortcut: 'Control+Shift+Space' }]);
  });
});
