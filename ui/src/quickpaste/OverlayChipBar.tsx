import { cn } from '../lib/ui';
import { QUICK_PASTE_CHIPS, type QuickPasteChip } from './chips';
import type { ResultSource } from './useQuickPasteSearch';

export interface OverlayChipBarProps {
  chip: QuickPasteChip;
  counts: Record<QuickPasteChip, number>;
  source: ResultSource;
  isSearching: boolean;
  onChoose: (chip: QuickPasteChip) => void;
}

/** "Tout" always, the other chips only while they have something; the search's source at the right. */
export function OverlayChipBar({ chip, counts, source, isSearching, onChoose }: OverlayChipBarProps) {
  return (
    <div className="flex items-center gap-1 border-b border-border px-3 py-1.5">
      {QUICK_PASTE_CHIPS.filter((c) => c.value === 'all' || counts[c.value] > 0).map((c) => (
        <button
          key={c.value}
          type="button"
          data-testid={`quick-paste-chip-${c.value}`}
          onClick={() => onChoose(c.value)}
          className={cn(
            'rounded px-2 py-0.5 text-[11px]',
            chip === c.value ? 'bg-accent/20 text-accent' : 'text-text-secondary hover:bg-surface-elevated',
          )}
        >
          {c.label}
          {c.value !== 'all' && <span className="ml-1 text-[9px] opacity-70">{counts[c.value]}</span>}
        </button>
      ))}
      <span className="ml-auto flex items-center gap-2 text-[10px] text-text-muted">
        {isSearching ? <span>FTS...</span> : source === 'fts' && <span className="text-[#00d4ff]">FTS</span>}
        <span>{counts.all} clips</span>
      </span>
    </div>
  );
}
