import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { useEscapeToHistory } from '../../shell/useEscapeToHistory';
import { HotkeyRecorder, type HotkeyRecorderProps } from './HotkeyRecorder';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const kDefault = 'Control+Shift+Space';

// The recorder inside a page that has its own key handlers: the shell's Escape, a window listener
// and a focused field with a React key handler.
function Host(props: Partial<HotkeyRecorderProps> & { onEscape?: () => void; onPageKey?: () => void }) {
  const { onEscape = () => undefined, onPageKey = () => undefined, ...rest } = props;
  useEscapeToHistory({ overlayOpen: false, onEscape });
  return (
    <div>
      <input data-testid="field" onKeyDown={onPageKey} />
      <HotkeyRecorder value={kDefault} onChange={() => undefined} {...rest} />
    </div>
  );
}

const keycaps = () => [...screen.getByTestId('hotkey-keycaps').querySelectorAll('kbd')].map((k) => k.textContent);
const recording = () => screen.queryByText('Appuyez sur la combinaison...') !== null;
const button = () => screen.getByRole('button') as HTMLButtonElement;
const startRecording = () => fireEvent.click(screen.getByText('Modifier'));

/** Presses a key on the focused field; answers whether its default action was prevented. */
const press = (key: string, code: string, mods: Partial<Record<'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey', boolean>> = {}) =>
  !fireEvent.keyDown(screen.getByTestId('field'), { key, code, ...mods });

describe('recording', () => {
  test('shows the value as keycaps, then the prompt while recording', () => {
    render(<Host />);
    expect(keycaps()).toStrictEqual(['Ctrl', 'Shift', 'Space']);
    expect(button().textContent).toBe('Modifier');
    startRecording();
    expect(recording()).toBe(true);
    expect(screen.getByText('Esc = annuler')).toBeTruthy();
    expect(screen.queryByTestId('hotkey-keycaps')).toBeNull();
    expect(button().textContent).toBe('Annuler');
  });

  test('a modifier alone and a key alone record nothing; Control+K is recorded, handed over and shown', () => {
    const onChange = vi.fn();
    render(<Host onChange={onChange} />);
    startRecording();
    press('Control', 'ControlLeft', { ctrlKey: true });
    press('k', 'KeyK');
    expect(recording()).toBe(true);
    expect(onChange).not.toHaveBeenCalled();
    press('k', 'KeyK', { ctrlKey: true });
    expect(onChange.mock.calls).toStrictEqual([['Control+K']]);
    expect(recording()).toBe(false);
    // The host did not change its value: the recorded combination is shown all the same.
    expect(keycaps()).toStrictEqual(['Ctrl', 'K']);
  });

  test('while recording no key press reaches the page, Escape included; afterwards they do again', () => {
    const onEscape = vi.fn();
    const onPageKey = vi.fn();
    const onWindowKey = vi.fn();
    window.addEventListener('keydown', onWindowKey);
    try {
      render(<Host onEscape={onEscape} onPageKey={onPageKey} />);
      startRecording();
      expect(press('Control', 'ControlLeft', { ctrlKey: true })).toBe(true);
      expect(press('a', 'KeyA')).toBe(true);
      expect(press('Escape', 'Escape')).toBe(true);
      expect(recording()).toBe(false);
      startRecording();
      expect(press('F5', 'F5', { shiftKey: true })).toBe(true);
      expect([onEscape, onPageKey, onWindowKey].map((f) => f.mock.calls.length)).toStrictEqual([0, 0, 0]);

      expect(press('Escape', 'Escape')).toBe(false);
      expect([onEscape, onPageKey, onWindowKey].map((f) => f.mock.calls.length)).toStrictEqual([1, 1, 1]);
    } finally {
      window.removeEventListener('keydown', onWindowKey);
    }
  });

  test.each([
    ['Escape', {}],
    ['Escape with Control and Shift held', { ctrlKey: true, shiftKey: true }],
  ])('%s cancels and the keycaps return to the value', (_, mods) => {
    const onChange = vi.fn();
    render(<Host onChange={onChange} />);
    startRecording();
    press('k', 'KeyK', { ctrlKey: true });
    startRecording();
    press('Escape', 'Escape', mods);
    expect(recording()).toBe(false);
    expect(keycaps()).toStrictEqual(['Ctrl', 'Shift', 'Space']);
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  test('"Modifier" clears what was recorded; "Annuler" ends recording with the value shown', () => {
    render(<Host />);
    startRecording();
    press('1', 'Digit1', { ctrlKey: true });
    expect(keycaps()).toStrictEqual(['Ctrl', '1']);
    startRecording();
    // The press lands on the button, inside the control: the button handles it.
    fireEvent.mouseDown(button());
    expect(recording()).toBe(true);
    fireEvent.click(button());
    expect(recording()).toBe(false);
    expect(keycaps()).toStrictEqual(['Ctrl', 'Shift', 'Space']);
  });

  test('a mouse press outside the control cancels recording', () => {
    const onChange = vi.fn();
    render(<Host onChange={onChange} />);
    startRecording();
    fireEvent.mouseDown(screen.getByTestId('field'));
    expect(recording()).toBe(false);
    press('k', 'KeyK', { ctrlKey: true });
    expect(onChange).not.toHaveBeenCalled();
  });

  test('the listeners go with the control', () => {
    const added = vi.spyOn(window, 'addEventListener');
    const removed = vi.spyOn(window, 'removeEventListener');
    const { unmount } = render(<HotkeyRecorder value={kDefault} onChange={() => undefined} />);
    startRecording();
    const keyListener = added.mock.calls.find(([type, , capture]) => type === 'keydown' && capture === true);
    expect(keyListener).toBeDefined();
    unmount();
    expect(removed).toHaveBeenCalledWith('keydown', keyListener![1], true);
    // With nothing left listening, a press keeps its default action.
    expect(fireEvent.keyDown(window, { key: 'k', code: 'KeyK', ctrlKey: true })).toBe(true);
  });

  test('a host that takes each recording as its value shows it', () => {
    function Keeper() {
      const [value, setValue] = useState(kDefault);
      return (
        <>
          <input data-testid="field" />
          <HotkeyRecorder value={value} onChange={setValue} />
        </>
      );
    }
    render(<Keeper />);
    startRecording();
    press('Enter', 'Enter', { altKey: true });
    expect(keycaps()).toStrictEqual(['Alt', 'Enter']);
    startRecording();
    press('Escape', 'Escape');
    expect(keycaps()).toStrictEqual(['Alt', 'Enter']);
  });
});

describe('the host flags', () => {
  test.each([
    ['disabled', { disabled: true }, false],
    ['saving', { saving: true }, true],
  ])('%s: "Modifier" is disabled; "Sauvegarde..." shows only while saving', (_, flags, saving) => {
    render(<Host {...flags} />);
    expect(button().disabled).toBe(true);
    expect(screen.queryByText('Sauvegarde...') !== null).toBe(saving);
    const caps = screen.getByTestId('hotkey-keycaps').querySelectorAll('kbd');
    expect([...caps].every((k) => k.className.includes('text-accent'))).toBe(saving);
  });
});
