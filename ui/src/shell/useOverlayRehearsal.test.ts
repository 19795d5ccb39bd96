import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { useClipStore } from '../stores/clipStore';
import { useOverlayRehearsal } from './useOverlayRehearsal';

beforeEach(() => {
  vi.useFakeTimers();
  useClipStore.setState({ clips: [], isLoading: false });
});
afterEach(() => vi.useRealTimers());

const setLoading = (isLoading: boolean) => act(() => useClipStore.setState({ isLoading }));
const settle = () => act(async () => vi.advanceTimersByTimeAsync(10));

test('one rehearsal, once the first history has arrived, in a task of its own; later loads bring none', async () => {
  const view = renderHook(() => useOverlayRehearsal());
  await settle();
  expect(view.result.current.rehearsing).toBe(false);

  setLoading(true);
  await settle();
  expect(view.result.current.rehearsing).toBe(false);
  setLoading(false);
  expect(view.result.current.rehearsing).toBe(false);
  await settle();
  expect(view.result.current.rehearsing).toBe(true);

  act(() => view.result.current.onRehearsed());
  expect(view.result.current.rehearsing).toBe(false);
  setLoading(true);
  setLoading(false);
  await settle();
  expect(view.result.current.rehearsing).toBe(false);
});

test('a load that is still running when the page starts is waited for', async () => {
  useClipStore.setState({ isLoading: true });
  const view = renderHook(() => useOverlayRehearsal());
  await settle();
  expect(view.result.current.rehearsing).toBe(false);
  setLoading(false);
  await settle();
  expect(view.result.current.rehearsing).toBe(true);
});
