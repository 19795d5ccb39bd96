import type { ReactNode } from 'react';

export interface StatCardProps {
  testId: string;
  value: ReactNode;
  label: string;
  hint?: string;
}

/** A big number, its label under it, and an optional muted line. */
export function StatCard({ testId, value, label, hint }: StatCardProps) {
  return (
    <div data-testid={testId} className="rounded-lg border border-border bg-surface px-4 py-3">
      <div data-testid={`${testId}-value`} className="text-2xl font-semibold tabular-nums text-text-primary">
        {value}
      </div>
      <div className="mt-0.5 text-[12px] text-text-secondary">{label}</div>
      {hint && <div className="mt-0.5 text-[11px] text-text-muted">{hint}</div>}
    </div>
  );
}
