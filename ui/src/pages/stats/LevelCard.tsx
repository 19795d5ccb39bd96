// The row at the top of the dashboard: level and its progress, streak, weekly score.
import { Flame, Trophy, Zap } from 'lucide-react';
import { cn } from '../../lib/ui';
import { levelFor } from './levels';

export interface LevelCardProps {
  total: number;
  streak: number;
  score: number;
}

const Divider = () => <div className="h-10 w-px shrink-0 bg-border" />;

export function LevelCard({ total, streak, score }: LevelCardProps) {
  const level = levelFor(total);
  return (
    <div data-testid="stats-level-card" className="flex items-center gap-5 rounded-lg border border-border bg-surface px-5 py-4">
      <div className="flex shrink-0 items-center gap-2" style={{ color: level.color }}>
        <Trophy size={18} />
        <span data-testid="stats-level" className="text-[15px] font-semibold">
          {level.name}
        </span>
      </div>
      <div className="min-w-0 flex-1">
        <div className="mb-1.5 flex items-baseline justify-between gap-3 text-[12px]">
          <span data-testid="stats-total" className="tabular-nums text-text-primary">
            {`${total.toLocaleString()} clips`}
          </span>
          {level.next !== null && (
            <span data-testid="stats-to-next" className="tabular-nums text-text-muted">
              {`${level.next - total} avant niveau suivant`}
            </span>
          )}
        </div>
        <div className="h-2 overflow-hidden rounded-full bg-surface-elevated">
          <div
            data-testid="stats-level-bar"
            className="h-full rounded-full transition-[width] duration-700"
            style={{ width: `${level.pct}%`, backgroundColor: level.color }}
          />
        </div>
      </div>
      <Divider />
      <div
        data-testid="stats-streak"
        className={cn('flex shrink-0 items-center gap-2', streak > 0 ? 'text-orange-400' : 'text-text-muted')}
      >
        <Flame size={18} />
        <span className="text-[18px] font-semibold tabular-nums">{streak}</span>
        <span className="text-[12px]">{streak > 1 ? 'jours consecutifs' : 'jour actif'}</span>
      </div>
      <Divider />
      <div data-testid="stats-score" className="flex shrink-0 items-center gap-2">
        <Zap size={18} className="text-accent" />
        <span className="text-[18px] font-semibold tabular-nums text-accent">{score}</span>
        <span className="text-[12px] text-text-muted">score/100</span>
      </div>
    </div>
  );
}
