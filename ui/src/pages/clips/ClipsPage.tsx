// The history page: the AI banner, the clip list in a fixed left column, the selected clip's
// detail on the right.
import { Clipboard } from 'lucide-react';
import { useEffect } from 'react';
import { useClipStore } from '../../stores/clipStore';
import { useProjectStore } from '../../stores/projectStore';
import { AiBanner, useAiBanner } from './AiBanner';
import { ClipDetail } from './ClipDetail';
import { ClipList } from './ClipList';

function EmptyDetail() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 text-center text-text-muted">
      <Clipboard size={32} className="opacity-20" />
      <p className="text-[13px]">Selectionnez un clip pour voir le detail</p>
      <p className="text-[11px] opacity-70">Ctrl+Shift+Space pour l'overlay rapide</p>
    </div>
  );
}

export function ClipsPage() {
  const selectedClip = useClipStore((s) => s.selectedClip);
  const fetchClips = useClipStore((s) => s.fetchClips);
  const selectedProjectId = useProjectStore((s) => s.selectedProjectId);
  const [bannerShown, closeBanner] = useAiBanner();

  // Loads on mount and whenever the project changes; the shell and the sidebar leave these two moments to the page.
  useEffect(() => {
    void fetchClips(selectedProjectId);
  }, [fetchClips, selectedProjectId]);

  return (
    <section data-page="clips" className="flex h-full min-h-0 flex-col">
      {bannerShown && <AiBanner onClose={closeBanner} />}
      <div className="flex min-h-0 flex-1">
        <div className="w-[320px] shrink-0 border-r border-border">
          <ClipList />
        </div>
        <div className="min-w-0 flex-1">{selectedClip ? <ClipDetail clip={selectedClip} /> : <EmptyDetail />}</div>
      </div>
    </section>
  );
}
