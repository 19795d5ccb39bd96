// Subscriptions of the application shell to the native events.
import { useEffect, useRef } from 'react';
import { api } from './api';
import { arrivalBatch } from './arrivalBatch';
import { listen, type BridgeEvent, type Unlisten } from './bridge';
import type { Clip } from './types';
import type { PageId } from '../lib/ui';

export type ToastKind = 'success' | 'error';

export interface BackendEventHandlers {
  /** Puts new clips, newest first, at the top of the clip list. */
  prependClips: (clips: Clip[]) => void;
  /** Replaces the given fields of the clip with that id. */
  patchClip: (id: string, fields: Partial<Clip>) => void;
  onQuickPasteActivated: () => void;
  onNavigate: (page: PageId) => void;
}

/** At most this many list updates a second while clips pour in. */
export const CLIP_ARRIVAL_INTERVAL_MS = 100;

export type ShowToast = (message: string, kind: ToastKind) => void;

/** The pages a navigation event can show; each event is named `navigate-to-<page>`. */
export const NAVIGATION_PAGES: readonly PageId[] = [
  'clips',
  'pinned',
  'vault',
  'stats',
  'automations',
  'projects',
  'settings',
];

type Subscription = [event: string, handler: (event: BridgeEvent<unknown>) => void];

/**
 * Attaches every subscription and returns the function that removes them. Each attachment is a
 * pending promise; removal waits for it, so one that completes after removal is undone at once.
 */
export function subscribeAll(subscriptions: Subscription[]): () => void {
  const pending: Promise<Unlisten>[] = subscriptions.map(([event, handler]) => listen(event, handler));
  // A subscription that fails to attach has nothing to remove; keep the failure from going unhandled.
  for (const p of pending) p.catch(() => undefined);
  return () => {
    for (const p of pending) {
      p.then(
        (unlisten) => {
          try {
            Promise.resolve(unlisten()).catch(() => undefined);
          } catch {
            // The listener is already gone.
          }
        },
        () => undefined,
      );
    }
  };
}

function asRecord(payload: unknown): Record<string, unknown> {
  return payload !== null && typeof payload === 'object' ? (payload as Record<string, unknown>) : {};
}

function payloadText(payload: unknown): string {
  return typeof payload === 'string' ? payload : String(payload);
}

/** Clip events, the quick-paste shortcut and the navigation events (tray menu). */
export function useBackendEvents({
  prependClips,
  patchClip,
  onQuickPasteActivated,
  onNavigate,
}: BackendEventHandlers): void {
  useEffect(() => {
    const arrivals = arrivalBatch<Clip>((clips) => prependClips(clips.reverse()), CLIP_ARRIVAL_INTERVAL_MS);
    // A change to a clip, and the overlay's list, must find every clip that arrived before.
    const patch = (id: string, fields: Partial<Clip>) => {
      arrivals.flush();
      patchClip(id, fields);
    };
    const subscriptions: Subscription[] = [
      ['clip-added', (e) => arrivals.add(e.payload as Clip)],
      [
        'clip-summarized',
        (e) => {
          const { id, summary } = asRecord(e.payload);
          patch(String(id), { summary } as Partial<Clip>);
        },
      ],
      [
        'clip-updated',
        (e) => {
          const { id, ...fields } = asRecord(e.payload);
          patch(String(id), fields as Partial<Clip>);
        },
      ],
      [
        'quick-paste-activated',
        () => {
          arrivals.flush();
          onQuickPasteActivated();
        },
      ],
      ...NAVIGATION_PAGES.map(
        (page): Subscription => [
          `navigate-to-${page}`,
          () => {
            onNavigate(page);
            api.showMainWindow().catch(() => undefined);
          },
        ],
      ),
    ];
    const unsubscribe = subscribeAll(subscriptions);
    return () => {
      unsubscribe();
      arrivals.close();
    };
  }, [prependClips, patchClip, onQuickPasteActivated, onNavigate]);
}

/** Outcome of the start-up update check, shown as toasts. Attached once. */
export function useUpdateEvents(showToast: ShowToast): void {
  const toast = useRef(showToast);
  toast.current = showToast;
  useEffect(
    () =>
      subscribeAll([
        ['update-check-failed', (e) => toast.current(`Verification MAJ echouee: ${payloadText(e.payload)}`, 'error')],
        ['update-failed', (e) => toast.current(`Mise a jour refusee: ${payloadText(e.payload)}`, 'error')],
        [
          'update-available',
          (e) => toast.current(`Mise a jour ${String(asRecord(e.payload).version)} disponible`, 'success'),
        ],
      ]),
    [],
  );
}

/** Calls `onLocked` each time the native vault forgets its key (inactivity, the lock action). */
export function useVaultLockedEvent(onLocked: () => void): void {
  const latest = useRef(onLocked);
  latest.current = onLocked;
  useEffect(() => subscribeAll([['vault-locked', () => latest.current()]]), []);
}
