// The tab bar of a page with tabs: icon and label each, the current one underlined in the accent.
import type { LucideIcon } from 'lucide-react';
import { cn } from './ui';

export interface PageTab<T extends string> {
  id: T;
  icon: LucideIcon;
  label: string;
}

export interface PageTabsProps<T extends string> {
  tabs: readonly PageTab<T>[];
  current: T;
  onChoose: (id: T) => void;
  /** Each tab carries it followed by "-" and the tab's id. */
  testIdPrefix: string;
}

export function PageTabs<T extends string>({ tabs, current, onChoose, testIdPrefix }: PageTabsProps<T>) {
  return (
    <div role="tablist" className="flex shrink-0 gap-1 border-b border-border px-4">
      {tabs.map(({ id, icon: Icon, label }) => (
        <button
          key={id}
          type="button"
          role="tab"
          data-testid={`${testIdPrefix}-${id}`}
          aria-selected={id === current}
          onClick={() => onChoose(id)}
          className={cn(
            '-mb-px flex items-center gap-1.5 border-b-2 px-3 py-2.5 text-[13px] transition-colors',
            id === current ? 'border-accent text-text-primary' : 'border-transparent text-text-muted hover:text-text-secondary',
          )}
        >
          <Icon size={14} />
          {label}
        </button>
      ))}
    </div>
  );
}
