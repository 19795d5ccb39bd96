// The on/off switch of the rule and webhook cards. It holds no state: it moves only when its owner
// changes `active`, which lets the owner wait for the command to succeed.
import { cn } from '../../lib/ui';

export interface ToggleProps {
  active: boolean;
  onChange: (active: boolean) => void;
}

export function Toggle({ active, onChange }: ToggleProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={active}
      onClick={() => onChange(!active)}
      className={cn('relative h-4 w-8 shrink-0 rounded-full transition-colors', active ? 'bg-accent' : 'bg-border')}
    >
      <span
        className={cn(
          'absolute left-0.5 top-0.5 h-3 w-3 rounded-full bg-white transition-transform',
          active && 'translate-x-4',
        )}
      />
    </button>
  );
}
