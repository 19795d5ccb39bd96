// The small bordered label of the rule and delivery cards, tinted by what it names.
import type { ReactNode } from 'react';
import { cn } from '../../lib/ui';

export type Tint = 'accent' | 'amber' | 'blue' | 'indigo' | 'red';

// Ground at 15 %, border at 30 %, text in the lighter shade (the accent keeps its own colour).
const tintClasses: Record<Tint, string> = {
  accent: 'border-accent/30 bg-accent/15 text-accent',
  amber: 'border-amber-500/30 bg-amber-500/15 text-amber-400',
  blue: 'border-blue-500/30 bg-blue-500/15 text-blue-400',
  indigo: 'border-indigo-500/30 bg-indigo-500/15 text-indigo-400',
  red: 'border-red-500/30 bg-red-500/15 text-red-400',
};

export function Badge({ tint, children }: { tint: Tint | null; children?: ReactNode }) {
  return (
    <span
      data-testid="badge"
      className={cn(
        'inline-flex h-[18px] shrink-0 items-center rounded border border-border px-1.5 text-[10px] font-medium leading-none',
        tint && tintClasses[tint],
      )}
    >
      {children}
    </span>
  );
}
