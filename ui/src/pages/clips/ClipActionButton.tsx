// The small icon button of a clip card's action strip, muted until hovered.
import type { MouseEvent, ReactNode } from 'react';
import { cn } from '../../lib/ui';

export interface ClipActionButtonProps {
  /** Tooltip, also the accessible name. */
  title: string;
  className?: string;
  children: ReactNode;
  onClick?: () => void;
  /** Stable identifier for outside tools, e.g. "clip-action-copy". */
  testId?: string;
  /**
   * Draws the button as a link opened with the target "_blank" (the shell opens such a link in
   * the user's browser). `null` gives a link without an address, which does nothing.
   */
  href?: string | null;
}

const base =
  'inline-flex h-6 w-6 shrink-0 items-center justify-center rounded text-text-muted transition-colors hover:bg-border/60 hover:text-text-primary';

export function ClipActionButton({ title, className, children, onClick, testId, href }: ClipActionButtonProps) {
  // The row must never see a click of its buttons.
  const click = (e: MouseEvent) => {
    e.stopPropagation();
    onClick?.();
  };

  if (href !== undefined) {
    return (
      <a
        data-testid={testId}
        title={title}
        aria-label={title}
        href={href ?? undefined}
        target="_blank"
        rel="noopener noreferrer"
        aria-disabled={href === null ? true : undefined}
        onClick={click}
        className={cn(base, href === null && 'cursor-default opacity-40 hover:bg-transparent hover:text-text-muted', className)}
      >
        {children}
      </a>
    );
  }

  return (
    <button type="button" data-testid={testId} title={title} aria-label={title} onClick={click} className={cn(base, className)}>
      {children}
    </button>
  );
}
