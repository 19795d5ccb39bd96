// The wedges of the content-type pie: closed paths on a 120 x 120 drawing, clockwise from the top.

export const PIE_SIZE = 120;
const CX = 60;
const CY = 60;
const R = 52;

export interface PieRow {
  label: string;
  value: number;
  color: string;
}

export interface PieSlice extends PieRow {
  path: string;
  /** Rounded percentage of the total. */
  share: number;
}

const num = (x: number) => String(Number(x.toFixed(2)));
const point = (angle: number) => `${num(CX + R * Math.cos(angle))} ${num(CY + R * Math.sin(angle))}`;

function wedgePath(start: number, end: number): string {
  const large = end - start > Math.PI ? 1 : 0;
  return `M ${CX} ${CY} L ${point(start)} A ${R} ${R} 0 ${large} 1 ${point(end)} Z`;
}

// An arc that ends where it starts is not drawn at all: the whole disc is two half arcs.
const FULL_DISC = `M ${CX} ${CY - R} A ${R} ${R} 0 1 1 ${CX} ${CY + R} A ${R} ${R} 0 1 1 ${CX} ${CY - R} Z`;

/** The drawn wedges (rows above 0, in order); empty when the values add up to 0. */
export function pieSlices(rows: readonly PieRow[]): PieSlice[] {
  const total = rows.reduce((sum, row) => sum + row.value, 0);
  if (total <= 0) return [];
  let angle = -Math.PI / 2;
  return rows
    .filter((row) => row.value > 0)
    .map((row) => {
      const start = angle;
      angle += (row.value / total) * 2 * Math.PI;
      const path = row.value === total ? FULL_DISC : wedgePath(start, angle);
      return { ...row, path, share: Math.round((row.value / total) * 100) };
    });
}
