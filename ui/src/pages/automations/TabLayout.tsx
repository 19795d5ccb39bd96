// The pieces the three tabs of the automations page share: header, note, loading and empty states,
// the card frame and the cards' icon buttons.
import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { cn } from '../../lib/ui';

export function TabHeader({ title, subtitle, action }: { title: string; subtitle: string; action?: ReactNode }) {
  return (
    <div className="flex items-start justify-between gap-4">
      <div className="min-w-0">
        <h2 className="text-[15px] font-semibold text-text-primary">{title}</h2>
        <p data-testid="tab-subtitle" className="mt-0.5 text-[12px] text-text-muted">
          {subtitle}
        </p>
      </div>
      {action}
    </div>
  );
}

export function TabNote({ children }: { children: ReactNode }) {
  return (
    <div className="rounded-lg border border-border bg-surface px-3 py-2 text-[12px] leading-6 text-text-secondary">
      {children}
    </div>
  );
}

export function TabLoading() {
  return <p className="py-10 text-center text-[13px] text-text-muted">Chargement...</p>;
}

export function TabEmpty({ icon: Icon, iconSize, children }: { icon: LucideIcon; iconSize: number; children: ReactNode }) {
  return (
    <div data-testid="tab-empty" className="flex flex-col items-center gap-2 py-10 text-center text-[13px] text-text-muted">
      <Icon size={iconSize} className="opacity-20" />
      {children}
    </div>
  );
}

/** A list card; one that is switched off is dimmed, its ground and border at half strength. */
export function cardClass(off = false): string {
  return cn(
    'flex items-center gap-3 rounded-lg border px-3 py-2.5 transition-opacity',
    off ? 'border-border/50 bg-surface/50 opacity-60' : 'border-border bg-surface',
  );
}

export interface CardButtonProps {
  icon: LucideIcon;
  testId: string;
  /** Its tooltip and accessible name: the button shows only its icon. */
  title: string;
  onClick: () => void;
  disabled?: boolean;
  spinning?: boolean;
  className?: string;
}

export function CardButton({ icon: Icon, testId, title, onClick, disabled, spinning, className }: CardButtonProps) {
  return (
    <button
      type="button"
      data-testid={testId}
      title={title}
      aria-label={title}
      disabled={disabled}
      onClick={onClick}
      className={cn(
        'flex h-7 w-7 shrink-0 items-center justify-center rounded-md text-text-muted transition-colors hover:bg-surface-elevated disabled:opacity-50',
        className,
      )}
    >
      <Icon size={13} className={spinning ? 'animate-spin' : undefined} />
    </button>
  );
}

export { fieldClass, primaryButtonClass } from '../../lib/formStyles';
