// A column of rows, virtualised: only the rows in view plus a margin on each side are in the
// page. Rows are measured once drawn, so rows of any height sit one under the other.
import { useVirtualizer } from '@tanstack/react-virtual';
import { useCallback, useEffect, useRef, type Key, type KeyboardEvent, type ReactNode } from 'react';
import { cn } from './ui';

const ROW_ESTIMATE_PX = 72;
/** Heights kept whatever the rows: a list filtered down and back finds its rows measured. */
export const KEPT_HEIGHTS = 1000;

/**
 * The virtualiser keeps the measured height of every row it ever drew, by key, for as long as the
 * list lives; where rows come and go (new clips on top, the oldest dropped below) that grows without
 * end. Once the heights outnumber twice the rows and `KEPT_HEIGHTS`, those of keys no longer
 * listed go.
 */
export function dropUnlistedHeights<T>(heights: Map<Key, number>, items: readonly T[], itemKey: (item: T) => Key): void {
  if (heights.size <= Math.max(2 * items.length, KEPT_HEIGHTS)) return;
  const listed = new Set(items.map(itemKey));
  for (const key of heights.keys()) if (!listed.has(key)) heights.delete(key);
}

export interface VirtualRowsProps<T> {
  items: readonly T[];
  itemKey: (item: T) => Key;
  /** Rows drawn beyond each edge of the view. */
  overscan: number;
  renderRow: (item: T, index: number) => ReactNode;
  testId: string;
  /** The height a row is given until it has been drawn and measured. */
  rowEstimate?: number;
  /** Space above the first row and below the last. */
  edgeSpace?: number;
  /** Classes of the scrolling box and of each row's frame (its width and the space around it). */
  className?: string;
  rowClassName?: string;
  /** A row scrolled into view whenever this index changes; none when negative or absent. */
  revealIndex?: number;
  tabIndex?: number;
  onKeyDown?: (e: KeyboardEvent<HTMLDivElement>) => void;
}

export function VirtualRows<T>({
  items,
  itemKey,
  overscan,
  renderRow,
  testId,
  rowEstimate = ROW_ESTIMATE_PX,
  edgeSpace = 0,
  className,
  rowClassName,
  revealIndex = -1,
  tabIndex,
  onKeyDown,
}: VirtualRowsProps<T>) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const getItemKey = useCallback((i: number) => itemKey(items[i]), [items, itemKey]);
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => rowEstimate,
    overscan,
    getItemKey,
    paddingStart: edgeSpace,
    paddingEnd: edgeSpace,
  });

  useEffect(() => dropUnlistedHeights(virtualizer.itemSizeCache, items, itemKey), [items, itemKey, virtualizer]);

  useEffect(() => {
    if (revealIndex >= 0) virtualizer.scrollToIndex(revealIndex, { align: 'auto' });
  }, [revealIndex, virtualizer]);

  return (
    <div
      ref={scrollRef}
      data-testid={testId}
      tabIndex={tabIndex}
      onKeyDown={onKeyDown}
      className={cn('min-h-0 flex-1 overflow-y-auto outline-none', className)}
    >
      <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((row) => (
          <div
            key={row.key}
            ref={virtualizer.measureElement}
            data-index={row.index}
            className={cn('absolute left-0 top-0 w-full', rowClassName)}
            style={{ transform: `translateY(${row.start}px)` }}
          >
            {renderRow(items[row.index], row.index)}
          </div>
        ))}
      </div>
    </div>
  );
}
