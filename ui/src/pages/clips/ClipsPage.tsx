// The history page: the clip list in a fixed left column, the selected clip's side on the right.
import { Clipboard } from 'lucide-react';
import { useClipStore } from '../../stores/clipStore';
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
  const hasSelection = useClipStore((s) => s.selectedClip !== null);
  return (
    <section data-page="clips" className="flex h-full min-h-0">
      <div className="w-[320px] shrink-0 border-r border-border">
        <ClipList />
      </div>
      <div className="min-w-0 flex-1">{!hasSelection && <EmptyDetail />}</div>
    </section>
  );
}
