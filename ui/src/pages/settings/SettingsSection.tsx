// A titled box of rows on the settings page.
import type { ReactNode } from 'react';

export interface SettingsSectionProps {
  title: string;
  testId: string;
  children: ReactNode;
}

export function SettingsSection({ title, testId, children }: SettingsSectionProps) {
  return (
    <section data-testid={testId} className="flex flex-col gap-2">
      <h3 className="px-1 text-[11px] font-semibold uppercase tracking-wider text-text-muted">{title}</h3>
      <div className="divide-y divide-border rounded-lg border border-border bg-surface">{children}</div>
    </section>
  );
}
