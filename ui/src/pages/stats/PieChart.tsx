import { NotEnoughData } from './Panel';
import { PIE_SIZE, pieSlices, type PieRow } from './pieSlices';

const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** The pie of the rows, with a legend of the drawn ones and their shares. */
export function PieChart({ rows }: { rows: readonly PieRow[] }) {
  const slices = pieSlices(rows);
  if (slices.length === 0) return <NotEnoughData />;
  return (
    <div className="flex items-center gap-6">
      <svg
        data-testid="pie-chart"
        width={PIE_SIZE}
        height={PIE_SIZE}
        viewBox={`0 0 ${PIE_SIZE} ${PIE_SIZE}`}
        className="shrink-0"
      >
        {slices.map((s) => (
          <path key={s.label} d={s.path} fill={s.color} stroke="#111118" strokeWidth={1.5} />
        ))}
      </svg>
      <ul data-testid="pie-legend" className="flex min-w-0 flex-col gap-1.5 text-[12px]">
        {slices.map((s) => (
          <li key={s.label} className="flex items-center gap-2">
            <span className="h-2.5 w-2.5 shrink-0 rounded-sm" style={{ backgroundColor: s.color }} />
            <span className="truncate text-text-secondary">{capitalised(s.label)}</span>
            <span className="tabular-nums text-text-muted">{`${s.share}%`}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}
