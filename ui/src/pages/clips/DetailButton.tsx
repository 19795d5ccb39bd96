// A labelled button of the clip detail's action and send rows.
import type { ReactNode } from 'react';
import { cn } from '../../lib/ui';

export interface DetailButtonProps {
  /** Stable identifier for outside tools, e.g. "detail-copy". */
  testId: string;
  icon: ReactNode;
  label: ReactNode;
  onClick?: () => void;
  disabled?: boolean;
  title?: string;
  className?: string;
  /**
   * Draws the button as a link opened with the target "_blank" (the shell opens such a link in
   * the user's browser). `null` gives a link without an address, which does nothing.
   */
  href?: string | null;
}

const base =
  'inline-flex items-center gap-1.5 rounded-md px-2 py-1 text-xs text-text-secondary transition-colors hover:bg-surface-elevated hover:text-text-primary disabled:cursor-not-allowed disabled:opacity-50';

export function DetailButton({ testId, icon, label, onClick, disabled, title, className, href }: DetailButtonProps) {
  if (href !== undefined) {
    return (
      <a
        data-testid={testId}
        title={title}
        href={href ?? undefined}
        target="_blank"
        rel="noopener noreferrer"
        aria-disabled={href === null ? true : undefined}
        className={cn(base, href === null && 'cursor-default opacity-50 hover:bg-transparent', className)}
      >
        {icon}
        {label}
      </a>
    );
  }
  return (
    <button type="button" data-testid={testId} title={title} disabled={disabled} onClick={onClick} className={cn(base, className)}>
      {icon}
      {label}
    </button>
  );
}
