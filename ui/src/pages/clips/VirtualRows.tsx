// A column of clip rows, virtualised: only the rows in view plus a margin on each side are in the
// page. Rows are measured once drawn, so cards of any height sit one under the other.
import { useVirtualizer } from '@tanstack/react-virtual';
import { useCallback, useEffect, useRef, type KeyboardEvent, type ReactNode } from 'react';
import type { Clip } from '../../api/types';

const ROW_ESTIMATE_PX = 72;

export interface VirtualRowsProps {
  clips: readonly Clip[];
  /** Rows drawn beyond each edge of the view. */
  overscan: number;
  renderRow: (clip: Clip, index: number) => ReactNode;
  testId: string;
  /** Space above the first row and below the last. */
  edgeSpace?: number;
  /** A row scrolled into view whenever this index changes; none when negative or absent. */
  revealIndex?: number;
  tabIndex?: number;
  onKeyDown?: (e: KeyboardEvent<HTMLDivElement>) => void;
}

export function VirtualRows({ clips, overscan, renderRow, testId, edgeSpace = 0, revealIndex = -1, tabIndex, onKeyDown }: VirtualRowsProps) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const getItemKey = useCallback((i: number) => clips[i].id, [clips]);
  const virtualizer = useVirtualizer({
    count: clips.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_ESTIMATE_PX,
    overscan,
    getItemKey,
    paddingStart: edgeSpace,
    paddingEnd: edgeSpace,
  });

  useEffect(() => {
    if (revealIndex >= 0) virtualizer.scrollToIndex(revealIndex, { align: 'auto' });
  }, [revealIndex, virtualizer]);

  return (
    <div
      ref={scrollRef}
      data-testid={testId}
      tabIndex={tabIndex}
      onKeyDown={onKeyDown}
      className="min-h-0 flex-1 overflow-y-auto outline-none"
    >
      <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((row) => (
          <div
            key={row.key}
            ref={virtualizer.measureElement}
            data-index={row.index}
            className="absolute left-0 top-0 w-full px-2 pb-1"
            style={{ transform: `translateY(${row.start}px)` }}
          >
            {renderRow(clips[row.index], row.index)}
          </div>
        ))}
      </div>
    </div>
  );
}
