import { Check } from 'lucide-react';
import { Fragment } from 'react';
import { cn } from '../../lib/ui';
import { ONBOARDING_STEPS } from './steps';

export function StepIndicator({ current }: { current: number }) {
  return (
    <ol className="flex items-center">
      {ONBOARDING_STEPS.map((label, i) => (
        <Fragment key={label}>
          {i > 0 && <li aria-hidden className="mx-2 h-px w-5 shrink-0 bg-border" />}
          <li className="flex shrink-0 items-center gap-1.5" aria-current={i === current ? 'step' : undefined}>
            <span
              className={cn(
                'flex h-5 w-5 items-center justify-center rounded-full border text-[10px] font-semibold',
                i < current && 'border-accent bg-accent text-white',
                i === current && 'border-accent bg-accent/20 text-accent',
                i > current && 'border-border bg-surface-elevated text-text-muted',
              )}
            >
              {i < current ? <Check size={12} strokeWidth={3} /> : i + 1}
            </span>
            <span className={cn('text-[12px]', i === current ? 'font-medium text-text-primary' : 'text-text-muted')}>
              {label}
            </span>
          </li>
        </Fragment>
      ))}
    </ol>
  );
}
