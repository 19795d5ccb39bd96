// The pinned page: starred clips that are not secret, searched and filtered here, with digit keys
// that copy one of the first nine at once. It loads nothing: it shows what the clip store holds.
import { Pin } from 'lucide-react';
import { useMemo, useRef, useState } from 'react';
import { copyText } from '../../lib/ui';
import { useClipStore } from '../../stores/clipStore';
import { useToastStore } from '../../stores/toastStore';
import { ClipDetail } from './ClipDetail';
import { PinnedHeader } from './PinnedHeader';
import { PinnedEmpty, PinnedRows } from './PinnedRows';
import { pinnedView } from './pinnedModel';
import { usePinnedKeys } from './usePinnedKeys';
import { useTimedStatus } from './useTimedStatus';

const COPIED_MARK_MS = 1200;

function DetailPlaceholder() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 text-center text-text-muted">
      <Pin size={32} className="opacity-20" />
      <p className="text-[13px]">Selectionnez un snippet</p>
      <p className="text-[11px] opacity-70">Appuyer sur 1-9 pour copie instantanee</p>
    </div>
  );
}

export function PinnedPage() {
  const clips = useClipStore((s) => s.clips);
  const selectedClip = useClipStore((s) => s.selectedClip);
  const selectClip = useClipStore((s) => s.selectClip);
  const show = useToastStore((s) => s.show);

  const [search, setSearch] = useState('');
  const [type, setType] = useState('all');
  const [copiedId, markCopied] = useTimedStatus<string | null>(null);
  const searchRef = useRef<HTMLInputElement>(null);

  const { counts, shown } = useMemo(() => pinnedView(clips, search, type), [clips, search, type]);
  const narrowed = search !== '' || type !== 'all';

  usePinnedKeys({
    onSlash: () => searchRef.current?.focus(),
    onDigit: (position) => {
      const clip = shown[position - 1];
      if (!clip) return false;
      // A write the web view refuses leaves the clipboard as it was, and says nothing.
      void copyText(clip.content).then(() => {
        show(`Clip ${position} copie`);
        markCopied(clip.id, COPIED_MARK_MS);
      }, () => undefined);
      return true;
    },
  });

  return (
    <section data-testid="pinned-page" data-page="pinned" className="flex h-full min-h-0">
      <div className="flex w-[340px] shrink-0 flex-col border-r border-border">
        <PinnedHeader
          shownCount={shown.length}
          narrowed={narrowed}
          search={search}
          onSearch={setSearch}
          searchRef={searchRef}
          type={type}
          onType={setType}
          counts={counts}
        />
        {shown.length === 0 ? (
          <PinnedEmpty narrowed={narrowed} />
        ) : (
          <>
            <PinnedRows clips={shown} selectedId={selectedClip?.id ?? null} copiedId={copiedId} onSelect={selectClip} />
            <p className="border-t border-border px-3 py-1.5 text-[11px] text-text-muted">1-9 copie rapide · / pour rechercher</p>
          </>
        )}
      </div>
      <div className="min-w-0 flex-1">
        {selectedClip?.is_starred ? <ClipDetail clip={selectedClip} /> : <DetailPlaceholder />}
      </div>
    </section>
  );
}
