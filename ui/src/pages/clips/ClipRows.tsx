// The history rows, virtualised: only the rows in view plus a margin on each side are in the page.
import { useVirtualizer } from '@tanstack/react-virtual';
import { memo, useCallback, useEffect, useRef, type KeyboardEvent } from 'react';
import type { Clip } from '../../api/types';
import { ClipCard } from './ClipCard';

const ROW_ESTIMATE_PX = 72;
const OVERSCAN_ROWS = 8;
const EDGE_SPACE_PX = 4;

export interface ClipRowsProps {
  clips: readonly Clip[];
  selectedId: string | null;
  selectedIndex: number;
  bulkMode: boolean;
  checked: ReadonlySet<string>;
  copies: ReadonlyMap<string, number>;
  onSelect: (clip: Clip) => void;
  onToggle: (id: string) => void;
  onKeyDown: (e: KeyboardEvent<HTMLDivElement>) => void;
}

export function ClipRows({ clips, selectedId, selectedIndex, bulkMode, checked, copies, onSelect, onToggle, onKeyDown }: ClipRowsProps) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const getItemKey = useCallback((i: number) => clips[i].id, [clips]);
  const virtualizer = useVirtualizer({
    count: clips.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_ESTIMATE_PX,
    overscan: OVERSCAN_ROWS,
    getItemKey,
    paddingStart: EDGE_SPACE_PX,
    paddingEnd: EDGE_SPACE_PX,
  });

  useEffect(() => {
    if (selectedIndex >= 0) virtualizer.scrollToIndex(selectedIndex, { align: 'auto' });
  }, [selectedIndex, virtualizer]);

  return (
    <div
      ref={scrollRef}
      data-testid="clip-list-scroll"
      tabIndex={0}
      onKeyDown={onKeyDown}
      className="min-h-0 flex-1 overflow-y-auto outline-none"
    >
      <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((row) => {
          const clip = clips[row.index];
          return (
            <ClipRow
              key={row.key}
              index={row.index}
              start={row.start}
              measure={virtualizer.measureElement}
              clip={clip}
              isSelected={clip.id === selectedId}
              bulkMode={bulkMode}
              isChecked={checked.has(clip.id)}
              dupCount={copies.get(clip.content) ?? 1}
              onSelect={onSelect}
              onToggle={onToggle}
            />
          );
        })}
      </div>
    </div>
  );
}

interface ClipRowProps {
  index: number;
  start: number;
  measure: (el: HTMLElement | null) => void;
  clip: Clip;
  isSelected: boolean;
  bulkMode: boolean;
  isChecked: boolean;
  dupCount: number;
  onSelect: (clip: Clip) => void;
  onToggle: (id: string) => void;
}

// Memoised, with a click handler bound per clip, so that the card's own memo holds across list renders.
const ClipRow = memo(function ClipRow({ index, start, measure, clip, onSelect, ...card }: ClipRowProps) {
  const onClick = useCallback(() => onSelect(clip), [onSelect, clip]);
  return (
    <div
      ref={measure}
      data-index={index}
      className="absolute left-0 top-0 w-full px-2 pb-1"
      style={{ transform: `translateY(${start}px)` }}
    >
      <ClipCard clip={clip} onClick={onClick} {...card} />
    </div>
  );
});
