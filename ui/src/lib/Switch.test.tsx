import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { Switch, type SwitchProps } from './Switch';

afterEach(cleanup);

const classesOf = (el: Element) => el.getAttribute('class')!.split(/\s+/).sort();
const track = (size: string, ground: string) => ['relative', 'shrink-0', 'rounded-full', 'transition-colors', ...size.split(' '), ground].sort();
const knob = (place: string, on: boolean) =>
  ['absolute', 'rounded-full', 'bg-white', 'transition-transform', ...place.split(' '), ...(on ? ['translate-x-4'] : [])].sort();
const MD = 'h-5 w-9';
const MD_KNOB = 'left-[3px] top-[3px] h-3.5 w-3.5';
const SM = 'h-4 w-8';
const SM_KNOB = 'left-0.5 top-0.5 h-3 w-3';

const cases: [string, Partial<SwitchProps>, string[], string[]][] = [
  ['the settings switch, on', { on: true }, track(MD, 'bg-accent'), knob(MD_KNOB, true)],
  ['the settings switch, off', { on: false }, track(MD, 'bg-border'), knob(MD_KNOB, false)],
  ['a card switch, on', { on: true, small: true }, track(SM, 'bg-accent'), knob(SM_KNOB, true)],
  ['a card switch, off', { on: false, small: true }, track(SM, 'bg-border'), knob(SM_KNOB, false)],
  ['the sync switch, on', { on: true, small: true, tone: 'emerald' }, track(SM, 'bg-emerald-500'), knob(SM_KNOB, true)],
  ['the sync switch, off', { on: false, small: true, tone: 'emerald' }, track(SM, 'bg-border'), knob(SM_KNOB, false)],
  ['an emerald switch of the larger size, on', { on: true, tone: 'emerald' }, track(MD, 'bg-emerald-500'), knob(MD_KNOB, true)],
  ['a locked card switch', { on: false, small: true, disabled: true }, [...track(SM, 'bg-border'), 'cursor-not-allowed', 'opacity-50'].sort(), knob(SM_KNOB, false)],
];

test.each(cases)('%s: its size and colour', (_, props, trackClasses, knobClasses) => {
  render(<Switch on={false} onChange={vi.fn()} label="Auto-paste" {...props} />);
  const button = screen.getByRole('switch');
  expect(classesOf(button)).toStrictEqual(trackClasses);
  expect(classesOf(button.firstElementChild!)).toStrictEqual(knobClasses);
  expect(button.getAttribute('aria-checked')).toBe(String(props.on));
});

test.each([
  ['a name and a test id', { label: 'Auto-paste', testId: 'settings-auto-paste' }, 'Auto-paste', 'settings-auto-paste'],
  ['a name alone, as on the cards', { label: 'Activer Tickets' }, 'Activer Tickets', null],
])('with %s it carries exactly those', (_, props, label, testId) => {
  render(<Switch on onChange={vi.fn()} {...props} />);
  const button = screen.getByRole('switch');
  expect([button.getAttribute('aria-label'), button.getAttribute('data-testid'), button.getAttribute('type')]).toStrictEqual([label, testId, 'button']);
});

test.each([true, false])('a click from %j asks for the other state and leaves the switch to its owner', (on) => {
  const onChange = vi.fn();
  render(<Switch on={on} onChange={onChange} label="Sync" />);
  fireEvent.click(screen.getByRole('switch', { name: 'Sync' }));
  expect(onChange.mock.calls).toStrictEqual([[!on]]);
  expect(screen.getByRole('switch').getAttribute('aria-checked')).toBe(String(on));
});

test('a locked switch takes no click', () => {
  const onChange = vi.fn();
  render(<Switch on={false} onChange={onChange} disabled label="Regle" />);
  fireEvent.click(screen.getByRole('switch', { name: 'Regle' }));
  expect(onChange).not.toHaveBeenCalled();
});
