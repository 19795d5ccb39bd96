// The page's on/off switch. It holds no state: it moves only when its owner changes `on`, which
// lets an owner wait for its command to succeed before the switch moves.
import { cn } from './ui';

export interface SwitchProps {
  on: boolean;
  onChange: (on: boolean) => void;
  /** The accessible name. */
  label: string;
  testId?: string;
  /** The narrower switch of the sync row and the rule and webhook cards. */
  small?: boolean;
  /** The colour when on: the sync row's is emerald. */
  tone?: 'accent' | 'emerald';
  /** Drawn faint and takes no click: what it would switch cannot run. */
  disabled?: boolean;
}

export function Switch({ on, onChange, label, testId, small, tone = 'accent', disabled }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      data-testid={testId}
      disabled={disabled}
      onClick={() => onChange(!on)}
      className={cn(
        'relative shrink-0 rounded-full transition-colors',
        small ? 'h-4 w-8' : 'h-5 w-9',
        on ? (tone === 'emerald' ? 'bg-emerald-500' : 'bg-accent') : 'bg-border',
        disabled && 'cursor-not-allowed opacity-50',
      )}
    >
      <span
        className={cn(
          'absolute rounded-full bg-white transition-transform',
          small ? 'left-0.5 top-0.5 h-3 w-3' : 'left-[3px] top-[3px] h-3.5 w-3.5',
          on && 'translate-x-4',
        )}
      />
    </button>
  );
}
