// The history rows: one card per clip in the virtualised column.
import { memo, useCallback, type KeyboardEvent } from 'react';
import type { Clip } from '../../api/types';
import { ClipCard, type ClipCardProps } from './ClipCard';
import { VirtualRows } from '../../lib/VirtualRows';

const OVERSCAN_ROWS = 8;
const EDGE_SPACE_PX = 4;

export const clipKey = (clip: Clip) => clip.id;
export const CLIP_ROW_CLASS = 'px-2 pb-1';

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
  return (
    <VirtualRows
      items={clips}
      itemKey={clipKey}
      overscan={OVERSCAN_ROWS}
      rowClassName={CLIP_ROW_CLASS}
      edgeSpace={EDGE_SPACE_PX}
      revealIndex={selectedIndex}
      testId="clip-list-scroll"
      tabIndex={0}
      onKeyDown={onKeyDown}
      renderRow={(clip) => (
        <ClipRow
          clip={clip}
          isSelected={clip.id === selectedId}
          bulkMode={bulkMode}
          isChecked={checked.has(clip.id)}
          dupCount={copies.get(clip.content) ?? 1}
          onSelect={onSelect}
          onToggle={onToggle}
        />
      )}
    />
  );
}

export type ClipRowProps = Omit<ClipCardProps, 'onClick'> & { onSelect: (clip: Clip) => void };

// Memoised, with a click handler bound per clip, so that the card's own memo holds across list renders.
export const ClipRow = memo(function ClipRow({ clip, onSelect, ...card }: ClipRowProps) {
  const onClick = useCallback(() => onSelect(clip), [onSelect, clip]);
  return <ClipCard clip={clip} onClick={onClick} {...card} />;
});
