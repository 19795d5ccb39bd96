// The pinned clips as virtualised cards, the first nine with their copy key as a badge.
import { Check, Pin } from 'lucide-react';
import type { Clip } from '../../api/types';
import { cn } from '../../lib/ui';
import { VirtualRows } from '../../lib/VirtualRows';
import { CLIP_ROW_CLASS, clipKey, ClipRow } from './ClipRows';

const OVERSCAN_ROWS = 6;
/** Rows that a digit key can copy. */
const QUICK_COPY_ROWS = 9;

function PositionBadge({ position, copied }: { position: number; copied: boolean }) {
  return (
    <span
      data-testid="pinned-badge"
      className={cn(
        'pointer-events-none mt-1 flex h-4 w-4 shrink-0 items-center justify-center rounded text-[10px] font-medium tabular-nums',
        copied ? 'bg-emerald-500 text-white' : 'bg-surface-elevated text-text-muted',
      )}
    >
      {copied ? <Check size={10} aria-label="Copie" /> : position}
    </span>
  );
}

export interface PinnedRowsProps {
  clips: readonly Clip[];
  selectedId: string | null;
  copiedId: string | null;
  onSelect: (clip: Clip) => void;
}

export function PinnedRows({ clips, selectedId, copiedId, onSelect }: PinnedRowsProps) {
  return (
    <VirtualRows
      items={clips}
      itemKey={clipKey}
      overscan={OVERSCAN_ROWS}
      rowClassName={CLIP_ROW_CLASS}
      testId="pinned-scroll"
      // The copy key has a gutter of its own at the card's top right, kept on every row so that the
      // cards line up: laid over the card it would hide the end of its first line.
      renderRow={(clip, index) => (
        <div className="flex items-start gap-1">
          <div className="min-w-0 flex-1">
            <ClipRow clip={clip} isSelected={clip.id === selectedId} onSelect={onSelect} />
          </div>
          {index < QUICK_COPY_ROWS ? <PositionBadge position={index + 1} copied={clip.id === copiedId} /> : <span className="w-4 shrink-0" />}
        </div>
      )}
    />
  );
}

export function PinnedEmpty({ narrowed }: { narrowed: boolean }) {
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-2 p-6 text-center text-[13px] text-text-muted">
      <Pin size={22} className="opacity-40" />
      {narrowed ? (
        <p>Aucun resultat</p>
      ) : (
        <>
          <p>Aucun clip epingle.</p>
          <p className="text-[12px]">Epinglez un clip depuis l'historique pour le retrouver ici.</p>
        </>
      )}
    </div>
  );
}
