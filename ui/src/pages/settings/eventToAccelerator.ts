// Key presses as accelerator texts ("Control+Shift+Space"), the form the native shortcut parser
// reads, and accelerator texts as the keycaps the page shows.

/** The fields of a key-down event that decide the accelerator. */
export type AcceleratorKeyEvent = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey'>;

const silentKeys = new Set(['Control', 'Alt', 'Shift', 'Meta', 'Escape']);

const namedKeys: Record<string, string> = {
  ArrowUp: 'Up',
  ArrowDown: 'Down',
  ArrowLeft: 'Left',
  ArrowRight: 'Right',
  Enter: 'Return',
  Tab: 'Tab',
  Backspace: 'Backspace',
  Delete: 'Delete',
};

// Letters and digits come from the physical position (US layout), so that a shortcut recorded on
// one layout names the same key on every other.
function keyName({ key, code }: AcceleratorKeyEvent): string {
  if (code === 'Space') return 'Space';
  if (code.startsWith('Key')) return code.slice('Key'.length);
  if (code.startsWith('Digit')) return code.slice('Digit'.length);
  if (/^F\d{1,2}$/.test(code)) return code;
  return Object.prototype.hasOwnProperty.call(namedKeys, key) ? namedKeys[key] : key;
}

/** The accelerator of a key-down event, or null for a modifier alone, Escape, or a key without modifier. */
export function eventToAccelerator(event: AcceleratorKeyEvent): string | null {
  const modifiers = [
    event.ctrlKey && 'Control',
    event.altKey && 'Alt',
    event.shiftKey && 'Shift',
    event.metaKey && 'Super',
  ].filter((m): m is string => m !== false);
  if (silentKeys.has(event.key) || modifiers.length === 0) return null;
  return [...modifiers, keyName(event)].join('+');
}

const keycapLabels: Record<string, string> = { Control: 'Ctrl', Super: 'Win', Return: 'Enter' };

/** The keycap labels of an accelerator, modifiers first. */
export function acceleratorKeycaps(accelerator: string): string[] {
  const parts = accelerator.split('+');
  // A text ending in "++" has the plus key itself as its key.
  if (parts.length > 2 && accelerator.endsWith('++')) parts.splice(-2, 2, '+');
  return parts.map((part) => keycapLabels[part] ?? part);
}
