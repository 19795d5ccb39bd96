import { Check } from 'lucide-react';
import type { VaultItem } from '../api/types';
import { cn, displayLines } from '../lib/ui';
import type { Generator } from './generators';
import { OverlayRow } from './OverlayRow';

export interface OverlayShortcutRowProps {
  gen?: Generator;
  item?: VaultItem;
  isSelected: boolean;
  justCopied: boolean;
  onSelect: () => void;
  onClick: () => void;
  testId: string;
}

/** A generator or a snippet of the "/" mode. */
export function OverlayShortcutRow({ gen, item, isSelected, justCopied, onSelect, onClick, testId }: OverlayShortcutRowProps) {
  const shortcut = gen ? gen.id : item?.shortcut;
  return (
    <OverlayRow isSelected={isSelected} onSelect={onSelect} onClick={onClick} testId={testId}>
      <span className={cn('shrink-0 rounded px-1.5 py-0.5 text-[9px] font-bold text-white', gen ? 'bg-indigo-500' : 'bg-accent')}>
        {gen ? 'gen' : 'snip'}
      </span>
      <div className="min-w-0 flex-1">
        <div className="truncate text-[13px] text-text-primary">{gen ? gen.label : item?.title}</div>
        {item && <div className="truncate font-mono text-[11px] text-text-muted">{displayLines(item.content, 1)}</div>}
      </div>
      {shortcut && <span className="shrink-0 font-mono text-[11px] text-text-muted">/{shortcut}</span>}
      {justCopied && <Check size={13} className="shrink-0 text-accent" />}
    </OverlayRow>
  );
}
