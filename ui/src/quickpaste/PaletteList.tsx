import type { FuseResultMatch } from 'fuse.js';
import { memo } from 'react';
import { OverlayActionRow } from './OverlayActionRow';
import { OverlayClipRow } from './OverlayClipRow';
import { OverlayShortcutRow } from './OverlayShortcutRow';
import { rowKey, rowTestId, type PaletteRow } from './paletteRows';

const NUMBERED_ROWS = 9;

export interface PaletteListProps {
  rows: PaletteRow[];
  selected: number;
  /** The key of the row just copied, if any. */
  justCopied: string | null;
  /** The fuzzy matches of each clip row, by clip id. */
  matchesOf: ReadonlyMap<string, readonly FuseResultMatch[] | undefined>;
  onSelect: (index: number) => void;
  onRun: (row: PaletteRow) => void;
}

/** The palette's rows; memoised, so a keystroke that leaves them as they are draws none again. */
export const PaletteList = memo(function PaletteList({ rows, selected, justCopied, matchesOf, onSelect, onRun }: PaletteListProps) {
  return rows.map((row, i) => {
    const key = rowKey(row);
    const common = {
      testId: rowTestId(row, i),
      isSelected: i === selected,
      onSelect: () => onSelect(i),
      onClick: () => onRun(row),
    };
    const copied = justCopied === key;
    if (row.kind === 'clip') {
      return (
        <OverlayClipRow
          key={key}
          {...common}
          clip={row.clip}
          index={i < NUMBERED_ROWS ? i : undefined}
          justCopied={copied}
          fuzzyMatches={matchesOf.get(row.clip.id)}
        />
      );
    }
    if (row.kind === 'action') return <OverlayActionRow key={key} {...common} action={row.action} />;
    return (
      <OverlayShortcutRow
        key={key}
        {...common}
        gen={row.kind === 'gen' ? row.gen : undefined}
        item={row.kind === 'snippet' ? row.item : undefined}
        justCopied={copied}
      />
    );
  });
});
