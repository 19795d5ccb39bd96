// The settings page on a fake native side: get_setting answers from a table of stored values,
// the other commands from answers a test gives (null when it gives none).
import { act, render, screen } from '@testing-library/react';
import { vi } from 'vitest';
import { CONFIGURED_MARKER } from '../../api/api';
import { useToastStore, type ToastType } from '../../stores/toastStore';
import type { FakeBridge } from '../../test/fakeBridge';
import { installAnswers, type Answers } from '../automations/testSupport';
import { SettingsPage } from './SettingsPage';

export { fail } from '../automations/testSupport';
export type { Answers };
export const MARKER = CONFIGURED_MARKER;

export interface Rendered {
  bridge: FakeBridge;
  onAutoPasteChange: ReturnType<typeof vi.fn>;
}

export async function renderSettings(stored: Record<string, string> = {}, answers: Answers = {}): Promise<Rendered> {
  useToastStore.setState({ toasts: [] });
  const bridge = installAnswers({
    get_setting: ({ key }) => stored[key as string] ?? null,
    get_global_shortcut: () => 'Control+Shift+Space',
    get_autostart: () => false,
    get_app_version: () => '1.5.1',
    ...answers,
  });
  const onAutoPasteChange = vi.fn();
  render(<SettingsPage onAutoPasteChange={onAutoPasteChange} />);
  await settle();
  return { bridge, onAutoPasteChange };
}

/** Lets every answered command's continuation run. */
export const settle = () => act(async () => undefined);

export const toasts = (): [string, ToastType][] => useToastStore.getState().toasts.map((t) => [t.message, t.type]);

export const byTestId = <T extends HTMLElement = HTMLElement>(id: string) => screen.getByTestId(id) as T;
export const input = (id: string) => byTestId<HTMLInputElement>(id);
export const button = (id: string) => byTestId<HTMLButtonElement>(id);
export const switchOn = (id: string) => byTestId(id).getAttribute('aria-checked') === 'true';
