import { NotEnoughData } from './Panel';

export interface BarRow {
  label: string;
  value: number;
}

/** Horizontal bars, each as wide as its share of `max`. */
export function BarChart({ rows, max }: { rows: readonly BarRow[]; max: number }) {
  if (rows.length === 0 || max === 0) return <NotEnoughData />;
  return (
    <ul className="flex flex-col gap-2">
      {rows.map((row, i) => (
        <li key={i} data-testid="bar-row" className="flex items-center gap-2 text-[11px]">
          <span data-testid="bar-label" title={row.label} className="w-16 shrink-0 truncate text-right text-text-muted">
            {row.label}
          </span>
          <div className="h-2 flex-1 overflow-hidden rounded-full bg-surface-elevated">
            <div
              data-testid="bar-fill"
              className="h-full rounded-full bg-accent transition-[width] duration-500"
              style={{ width: `${(row.value / max) * 100}%` }}
            />
          </div>
          <span data-testid="bar-value" className="w-8 shrink-0 text-right tabular-nums text-text-secondary">
            {row.value}
          </span>
        </li>
      ))}
    </ul>
  );
}
