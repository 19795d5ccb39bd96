// The statistics page: read once per visit, then shown as a dashboard of levels, counters and
// charts. It does not refresh while it stays open.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { api } from '../../api/api';
import type { ClipStats } from '../../api/types';
import { Spinner } from '../clips/Spinner';
import { BarChart } from './BarChart';
import { lastSevenDays, streakDays } from './days';
import { chartMaximum, compactCount, minutesSaved, typeColor, weeklyScore } from './figures';
import { LevelCard } from './LevelCard';
import { Panel } from './Panel';
import { PieChart } from './PieChart';
import { StatCard } from './StatCard';

type Load = { state: 'loading' } | { state: 'failed' } | { state: 'loaded'; stats: ClipStats };

function Centred({ children }: { children: ReactNode }) {
  return (
    <section data-testid="stats-page" data-page="stats" className="flex h-full items-center justify-center">
      {children}
    </section>
  );
}

function Dashboard({ stats }: { stats: ClipStats }) {
  const today = stats.today ?? 0;
  const thisWeek = stats.this_week ?? 0;
  const byDay = stats.by_day ?? [];
  const byProject = stats.by_project ?? [];
  const streak = streakDays(byDay);
  const week = lastSevenDays(byDay);
  const minutes = minutesSaved(today);
  const projects = byProject.map(([label, value]) => ({ label, value }));

  return (
    <section data-testid="stats-page" data-page="stats" className="h-full overflow-y-auto">
      <div className="mx-auto flex max-w-5xl flex-col gap-4 p-6">
        <h2 className="text-[18px] font-semibold text-text-primary">Statistiques</h2>
        <LevelCard total={stats.total ?? 0} streak={streak} score={weeklyScore(thisWeek, streak)} />
        <div className="grid grid-cols-4 gap-3">
          <StatCard
            testId="stat-today"
            value={today}
            label="Aujourd'hui"
            hint={minutes > 0 ? `~${minutes} min eco.` : undefined}
          />
          <StatCard testId="stat-week" value={thisWeek} label="Cette semaine" />
          <StatCard testId="stat-month" value={stats.this_month ?? 0} label="Ce mois" />
          <StatCard testId="stat-chars" value={compactCount(stats.total_chars ?? 0)} label="Caracteres" hint="hors secrets" />
        </div>
        <div className="grid grid-cols-2 gap-3">
          <Panel testId="stats-activity" title="Activite — 7 derniers jours">
            <BarChart rows={week} max={chartMaximum(week.map((d) => d.value))} />
          </Panel>
          <Panel testId="stats-types" title="Repartition par type">
            <PieChart rows={(stats.by_type ?? []).map(([type, value]) => ({ label: type, value, color: typeColor(type) }))} />
          </Panel>
        </div>
        {projects.length > 0 && (
          <Panel testId="stats-projects" title="Top projets">
            <BarChart rows={projects} max={chartMaximum(projects.map((p) => p.value))} />
          </Panel>
        )}
      </div>
    </section>
  );
}

export function StatsPage() {
  const [load, setLoad] = useState<Load>({ state: 'loading' });
  const asked = useRef(false);

  useEffect(() => {
    // Once per visit, also when the development mode mounts the page twice.
    if (asked.current) return;
    asked.current = true;
    api.getStats().then(
      (stats) => setLoad({ state: 'loaded', stats }),
      () => setLoad({ state: 'failed' }),
    );
  }, []);

  if (load.state === 'loading') {
    return (
      <Centred>
        <Spinner size={14}>Chargement...</Spinner>
      </Centred>
    );
  }
  if (load.state === 'failed') {
    return (
      <Centred>
        <p className="text-[13px] text-text-muted">Impossible de charger les statistiques.</p>
      </Centred>
    );
  }
  return <Dashboard stats={load.stats} />;
}
