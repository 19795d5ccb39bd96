// The settings' on/off switch. It holds no state: it moves when its owner changes `on`.
import { cn } from '../../lib/ui';

export interface SwitchProps {
  on: boolean;
  onChange: (on: boolean) => void;
  testId: string;
  label: string;
  /** The smaller emerald switch of the sync row. */
  small?: boolean;
}

export function Switch({ on, onChange, testId, label, small }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      data-testid={testId}
      onClick={() => onChange(!on)}
      className={cn(
        'relative shrink-0 rounded-full transition-colors',
        small ? 'h-4 w-8' : 'h-5 w-9',
        on ? (small ? 'bg-emerald-500' : 'bg-accent') : 'bg-border',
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
