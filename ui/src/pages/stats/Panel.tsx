import type { ReactNode } from 'react';

/** A titled box of the dashboard. */
export function Panel({ testId, title, children }: { testId: string; title: string; children: ReactNode }) {
  return (
    <section data-testid={testId} className="min-w-0 rounded-lg border border-border bg-surface p-4">
      <h3 className="mb-3 text-[12px] font-medium text-text-secondary">{title}</h3>
      {children}
    </section>
  );
}

export function NotEnoughData() {
  return <p className="py-6 text-center text-[12px] text-text-muted">Pas assez de donnees</p>;
}
