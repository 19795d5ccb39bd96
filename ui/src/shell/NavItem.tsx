import type { LucideIcon } from 'lucide-react';
import { cn } from '../lib/ui';

export interface NavItemProps {
  testId?: string;
  icon: LucideIcon;
  label: string;
  badge?: number;
  active: boolean;
  onClick: () => void;
}

/** Badge text: the number, or "999+" past 999. */
export function badgeText(n: number): string {
  return n > 999 ? '999+' : String(n);
}

export function NavItem({ testId, icon: Icon, label, badge, active, onClick }: NavItemProps) {
  return (
    <button
      type="button"
      data-testid={testId}
      onClick={onClick}
      className={cn(
        'flex w-full items-center gap-2 rounded-md px-2.5 py-1.5 text-left text-[13px] transition-colors',
        active
          ? 'bg-accent/15 text-text-primary'
          : 'text-text-secondary hover:bg-surface-elevated hover:text-text-primary',
      )}
    >
      <Icon size={14} className={active ? 'text-accent' : undefined} />
      <span className="flex-1 truncate">{label}</span>
      {badge !== undefined && (
        <span className="rounded bg-surface-elevated px-1.5 text-[11px] text-text-muted">{badgeText(badge)}</span>
      )}
    </button>
  );
}
