import { DndContext, rectIntersection } from '@dnd-kit/core';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { api } from '../api/api';
import { hideCurrentWindow } from '../api/bridge';
import { useBackendEvents, useUpdateEvents } from '../api/events';
import type { PageId } from '../lib/ui';
import { AutomationsPage } from '../pages/automations/AutomationsPage';
import { ClipsPage } from '../pages/clips/ClipsPage';
import { PinnedPage } from '../pages/clips/PinnedPage';
import { Onboarding } from '../pages/onboarding/Onboarding';
import { ProjectsPage } from '../pages/projects/ProjectsPage';
import { SettingsPage } from '../pages/settings/SettingsPage';
import { StatsPage } from '../pages/stats/StatsPage';
import { VaultPage } from '../pages/vault/VaultPage';
import { QuickPasteOverlay } from '../quickpaste/QuickPasteOverlay';
import { useClipStore } from '../stores/clipStore';
import { useProjectStore } from '../stores/projectStore';
import { useToastStore } from '../stores/toastStore';
import { Sidebar } from './Sidebar';
import { ConfirmHost } from '../lib/ConfirmDialog';
import { ClipDragOverlay } from './ClipDragOverlay';
import { dragAnnouncements, dragInstructions } from './dragAnnouncements';
import { ToastViewport } from './ToastViewport';
import { TopBar } from './TopBar';
import { useDragToProject } from './useDragToProject';
import { useEscapeToHistory } from './useEscapeToHistory';
import { useOverlayRehearsal } from './useOverlayRehearsal';

export default function App() {
  const [page, setPage] = useState<PageId>('clips');
  const [overlayOpen, setOverlayOpen] = useState(false);
  const [autoPaste, setAutoPaste] = useState(true);
  const [onboardingShown, setOnboardingShown] = useState(false);
  // Not rendered: they decide, after the overlay has closed, whether to hide the window and paste.
  const openedByShortcut = useRef(false);
  const copiedInOverlay = useRef(false);
  const started = useRef(false);

  const prependClips = useClipStore((s) => s.prependClips);
  const patchClip = useClipStore((s) => s.patchClip);
  const showToast = useToastStore((s) => s.show);
  const { sensors, onDragEnd } = useDragToProject();

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    // The clips come with the history page, the start page, which loads them when it mounts.
    void useProjectStore.getState().fetchProjects();
    api
      .getSetting('auto_paste')
      .then((value) => setAutoPaste(value !== 'false'))
      .catch(() => undefined);
    api
      .getSetting('onboarding_done')
      .then((value) => {
        if (value == null || value === '') setOnboardingShown(true);
      })
      .catch(() => undefined);
  }, []);

  const onQuickPasteActivated = useCallback(() => {
    openedByShortcut.current = true;
    // Drawn and focused in this task, before the window's first frame: a key typed right after
    // the shortcut lands in the field.
    flushSync(() => setOverlayOpen(true));
  }, []);

  useBackendEvents({ prependClips, patchClip, onQuickPasteActivated, onNavigate: setPage });
  const { rehearsing, onRehearsed } = useOverlayRehearsal();
  useUpdateEvents(showToast);
  useEscapeToHistory({ overlayOpen, onEscape: () => setPage('clips') });

  const onOverlayClose = useCallback(async () => {
    const pasteWanted = copiedInOverlay.current && autoPaste;
    copiedInOverlay.current = false;
    setOverlayOpen(false);
    if (!openedByShortcut.current) return;
    openedByShortcut.current = false;
    await hideCurrentWindow().catch(() => undefined);
    if (pasteWanted) api.simulatePaste().catch(() => undefined);
  }, [autoPaste]);

  const onOverlayNavigate = useCallback((target: PageId) => {
    openedByShortcut.current = false;
    copiedInOverlay.current = false;
    setOverlayOpen(false);
    setPage(target);
    api.showMainWindow().catch(() => undefined);
  }, []);

  // Drawn again only when the page changes: opening the overlay must not render the page under it
  // (nor the drag and drop around it) again.
  const frame = useMemo(() => {
    const pages: Record<PageId, () => JSX.Element> = {
      clips: () => <ClipsPage />,
      pinned: () => <PinnedPage />,
      vault: () => <VaultPage />,
      stats: () => <StatsPage />,
      automations: () => <AutomationsPage />,
      projects: () => <ProjectsPage />,
      settings: () => <SettingsPage onAutoPasteChange={setAutoPaste} />,
    };
    return (
      <DndContext
        sensors={sensors}
        collisionDetection={rectIntersection}
        onDragEnd={onDragEnd}
        accessibility={{ announcements: dragAnnouncements, screenReaderInstructions: dragInstructions }}
      >
        <ClipDragOverlay />
        <Sidebar currentPage={page} onNavigate={setPage} />
        <div className="flex min-w-0 flex-1 flex-col">
          <TopBar currentPage={page} />
          <main className="min-h-0 flex-1 overflow-hidden">{pages[page]()}</main>
        </div>
      </DndContext>
    );
  }, [page, sensors, onDragEnd]);

  return (
    <>
      <ToastViewport />
      <ConfirmHost />
      <div data-testid="app-shell" className="flex h-[calc(100vh_-_var(--toast-space,0px))] overflow-hidden bg-background">
        {onboardingShown && <Onboarding onDone={() => setOnboardingShown(false)} />}
        <QuickPasteOverlay
          open={overlayOpen}
          onClose={() => void onOverlayClose()}
          onCopied={() => {
            copiedInOverlay.current = true;
          }}
          onNavigate={onOverlayNavigate}
          onDismissWithoutHide={() => {
            openedByShortcut.current = false;
            copiedInOverlay.current = false;
          }}
          autoPaste={autoPaste}
          onAutoPasteChange={setAutoPaste}
          rehearsing={rehearsing}
          onRehearsed={onRehearsed}
        />
        {frame}
      </div>
    </>
  );
}
