// One row of a settings box: what it is on the left, its control on the right, never squeezed.
import type { ReactNode } from 'react';

export interface SettingRowProps {
  label: string;
  description?: ReactNode;
  testId?: string;
  children: ReactNode;
}

export function SettingRow({ label, description, testId, children }: SettingRowProps) {
  return (
    <div data-testid={testId} className="flex items-center justify-between gap-4 px-4 py-3">
      <div className="min-w-0">
        <div className="text-[13px] text-text-primary">{label}</div>
        {description !== undefined && <div className="mt-0.5 text-[11px] leading-4 text-text-muted">{description}</div>}
      </div>
      <div className="flex shrink-0 items-center gap-2">{children}</div>
    </div>
  );
}
