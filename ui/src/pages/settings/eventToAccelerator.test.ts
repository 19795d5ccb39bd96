import { describe, expect, test } from 'vitest';
import cases from './acceleratorCases.json';
import { acceleratorKeycaps, eventToAccelerator, type AcceleratorKeyEvent } from './eventToAccelerator';

// The same table is read by the native suite of the shortcut parser, which checks that every
// accelerator here parses to its keysym: what the page records is what the shell can register.
interface Case {
  case: string;
  event: Partial<AcceleratorKeyEvent> & { key: string; code: string };
  accelerator: string | null;
  keycaps?: string[];
}

const keyEvent = (fields: Case['event']): AcceleratorKeyEvent => ({
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...fields,
});

describe('eventToAccelerator', () => {
  test.each((cases as Case[]).map((c) => [c.case, c] as const))('%s', (_, c) => {
    expect(eventToAccelerator(keyEvent(c.event))).toBe(c.accelerator);
    if (c.accelerator !== null) expect(acceleratorKeycaps(c.accelerator)).toStrictEqual(c.keycaps);
  });
});

describe('acceleratorKeycaps', () => {
  test.each([
    ['Control+Shift+Space', ['Ctrl', 'Shift', 'Space']],
    ['Super+Return', ['Win', 'Enter']],
    ['Control+Shift++', ['Ctrl', 'Shift', '+']],
    // Only whole names are renamed.
    ['Alt+ReturnKey', ['Alt', 'ReturnKey']],
  ])('%s shows %j', (accelerator, keycaps) => {
    expect(acceleratorKeycaps(accelerator)).toStrictEqual(keycaps);
  });
});
