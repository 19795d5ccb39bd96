// The small text-and-icon button of the history list's bars.
import type { ReactNode } from 'react';
import { cn } from '../../lib/ui';

export interface ListButtonProps {
  className?: string;
  title?: string;
  onClick: () => void;
  children: ReactNode;
}

export function ListButton({ className, title, onClick, children }: ListButtonProps) {
  return (
    <button type="button" title={title} onClick={onClick} className={cn('flex items-center gap-1 text-[11px]', className)}>
      {children}
    </button>
  );
}
