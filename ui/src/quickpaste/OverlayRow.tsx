import type { ReactNode } from 'react';
import { cn } from '../lib/ui';

export interface OverlayRowProps {
  isSelected: boolean;
  onSelect: () => void;
  onClick: () => void;
  testId: string;
  children: ReactNode;
}

/** One row of the palette: the selected one is tinted (the overlay keeps it in view). */
export function OverlayRow({ isSelected, onSelect, onClick, testId, children }: OverlayRowProps) {
  return (
    <button
      type="button"
      data-testid={testId}
      data-palette-row
      data-selected={isSelected || undefined}
      onMouseEnter={onSelect}
      onClick={onClick}
      className={cn(
        'flex w-full items-center gap-3 border-l-2 px-3 py-2 text-left',
        isSelected ? 'border-l-accent bg-accent/10' : 'border-l-transparent hover:bg-surface-elevated',
      )}
    >
      {children}
    </button>
  );
}
