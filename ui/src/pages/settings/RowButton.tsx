// The settings rows' button: a bordered one with an icon and a label.
import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { cn } from '../../lib/ui';

/** A bordered button with an icon: the row's own action. */
const actionButtonClass =
  'flex shrink-0 items-center gap-1.5 rounded-md border border-border bg-surface-elevated px-2.5 py-1 text-[11px] text-text-secondary transition-colors hover:border-accent/50 hover:text-text-primary disabled:cursor-not-allowed disabled:opacity-50';

/** A button that destroys something the user cannot get back. */
const dangerButtonClass =
  'flex shrink-0 items-center gap-1.5 rounded-md border border-red-500/60 px-2.5 py-1 text-[11px] text-red-400 transition-colors hover:bg-red-500/10 disabled:cursor-not-allowed disabled:opacity-50';

export interface RowButtonProps {
  testId: string;
  icon: LucideIcon;
  onClick: () => void;
  disabled?: boolean;
  /** Turns the icon while the action runs. */
  spinning?: boolean;
  /** Drawn in red: the action destroys something. */
  danger?: boolean;
  className?: string;
  children: ReactNode;
}

export function RowButton({ testId, icon: Icon, onClick, disabled, spinning, danger, className, children }: RowButtonProps) {
  return (
    <button
      type="button"
      data-testid={testId}
      disabled={disabled}
      onClick={onClick}
      className={cn(danger ? dangerButtonClass : actionButtonClass, className)}
    >
      <Icon size={12} className={cn(spinning && 'animate-spin')} />
      {children}
    </button>
  );
}
