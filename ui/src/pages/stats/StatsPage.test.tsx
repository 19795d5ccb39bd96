import { cleanup, render, screen, within } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import type { ClipStats } from '../../api/types';
import { installFakeBridge, type FakeBridge } from '../../test/fakeBridge';
import { StatsPage } from './StatsPage';
import { restoreClock, stopClockAt } from './testClock';

// Wednesday 1 January 2025, 00:30 at UTC+14 (still 31 December in UTC).
const ZONE = 'Pacific/Kiritimati';
const NOW = '2024-12-31T10:30:00Z';
const TODAY = '2025-01-01';
const WEEK = ['2024-12-26', '2024-12-27', '2024-12-28', '2024-12-29', '2024-12-30', '2024-12-31', TODAY];

let bridge: FakeBridge;

function answering(stats: Partial<ClipStats> | Error) {
  const full: ClipStats = {
    total: 0,
    today: 0,
    this_week: 0,
    this_month: 0,
    total_chars: 0,
    by_type: [],
    by_day: [],
    by_project: [],
    ...stats,
  };
  bridge = installFakeBridge((name) => {
    if (name !== 'get_stats') return null;
    if (stats instanceof Error) throw 'no such table: clips';
    return full;
  });
}

/** Renders the page on `stats` and waits for the dashboard. */
async function dashboard(stats: Partial<ClipStats>) {
  answering(stats);
  render(<StatsPage />);
  await screen.findByRole('heading', { name: 'Statistiques' });
}

const byTestId = (id: string) => screen.getByTestId(id);
const text = (id: string) => byTestId(id).textContent;
const bars = (panel: string) =>
  within(byTestId(panel))
    .queryAllByTestId('bar-row')
    .map((row) => [
      within(row).getByTestId('bar-label').textContent,
      within(row).getByTestId('bar-value').textContent,
      within(row).getByTestId('bar-fill').style.width,
    ]);

beforeEach(() => stopClockAt(ZONE, NOW));

afterEach(() => {
  cleanup();
  restoreClock();
});

describe('loading', () => {
  test('shows the loader, asks once even when mounted twice, then the dashboard; a new visit asks again', async () => {
    answering({ total: 3 });
    const first = render(
      <StrictMode>
        <StatsPage />
      </StrictMode>,
    );
    expect(screen.getByText('Chargement...')).toBeTruthy();
    await screen.findByRole('heading', { name: 'Statistiques' });
    expect(bridge.callsOf('get_stats')).toStrictEqual([{}]);
    first.unmount();
    render(<StatsPage />);
    await screen.findByRole('heading', { name: 'Statistiques' });
    expect(bridge.callsOf('get_stats')).toHaveLength(2);
  });

  test('a failed call shows only its message', async () => {
    answering(new Error());
    render(<StatsPage />);
    await screen.findByText('Impossible de charger les statistiques.');
    expect(byTestId('stats-page').textContent).toBe('Impossible de charger les statistiques.');
  });
});

describe('level card', () => {
  test.each<[number, string, string, string | null, string]>([
    [49, 'Novice', '49 clips', '1 avant niveau suivant', '98%'],
    [50, 'Apprenti', '50 clips', '150 avant niveau suivant', '0%'],
    [5000, 'Legend', `${(5000).toLocaleString()} clips`, null, '100%'],
  ])('%i clips: %s', async (total, level, clips, toNext, width) => {
    await dashboard({ total });
    expect(text('stats-level')).toBe(level);
    expect(text('stats-total')).toBe(clips);
    expect(screen.queryByTestId('stats-to-next')?.textContent ?? null).toBe(toNext);
    expect(byTestId('stats-level-bar').style.width).toBe(width);
  });

  test.each<[string, Partial<ClipStats>, string, boolean, string]>([
    // Yesterday is the UTC date of now: the streak is counted on local dates.
    ['clips yesterday, none today', { by_day: [['2024-12-31', 4]], this_week: 0 }, '0jour actif', false, '0score/100'],
    ['clips today only', { by_day: [[TODAY, 1]], this_week: 7 }, '1jour actif', true, '15score/100'],
    ['clips every day', { by_day: WEEK.map((d) => [d, 10]), this_week: 70 }, '7jours consecutifs', true, '100score/100'],
  ])('%s', async (_, stats, streak, orange, score) => {
    await dashboard(stats);
    expect(text('stats-streak')).toBe(streak);
    expect(byTestId('stats-streak').classList.contains('text-orange-400')).toBe(orange);
    expect(text('stats-score')).toBe(score);
  });
});

describe('counters', () => {
  test.each<[number, string | null]>([
    [10, '~1 min eco.'],
    [9, null],
  ])('%i clips today: small line %s', async (today, hint) => {
    await dashboard({ today });
    expect(text('stat-today')).toBe(`${today}Aujourd'hui${hint ?? ''}`);
  });

  test('the week, the month and the characters outside secrets', async () => {
    await dashboard({ this_week: 21, this_month: 84, total_chars: 12_345 });
    expect(text('stat-week')).toBe('21Cette semaine');
    expect(text('stat-month')).toBe('84Ce mois');
    expect(text('stat-chars')).toBe('12kCaractereshors secrets');
  });
});

describe('charts', () => {
  test('an empty week still draws seven empty bars; no types and no projects have no chart', async () => {
    await dashboard({});
    expect(bars('stats-activity')).toStrictEqual(
      ['jeu. 26', 'ven. 27', 'sam. 28', 'dim. 29', 'lun. 30', 'mar. 31', 'mer. 1'].map((label) => [label, '0', '0%']),
    );
    expect(within(byTestId('stats-types')).getByText('Pas assez de donnees')).toBeTruthy();
    expect(screen.queryByTestId('stats-projects')).toBeNull();
    expect(screen.queryByText('Top projets')).toBeNull();
  });

  test("the week's bars are sized against its busiest day, today's bar last", async () => {
    await dashboard({ by_day: [['2024-12-29', 1], [TODAY, 4]] });
    expect(bars('stats-activity').slice(3)).toStrictEqual([
      ['dim. 29', '1', '25%'],
      ['lun. 30', '0', '0%'],
      ['mar. 31', '0', '0%'],
      ['mer. 1', '4', '100%'],
    ]);
  });

  test('one type fills the disc and takes 100 % of the legend', async () => {
    await dashboard({ by_type: [['url', 4]] });
    const paths = byTestId('pie-chart').querySelectorAll('path');
    expect(paths).toHaveLength(1);
    expect(paths[0].getAttribute('fill')).toBe('#06b6d4');
    expect(paths[0].getAttribute('d')).toBe('M 60 8 A 52 52 0 1 1 60 112 A 52 52 0 1 1 60 8 Z');
    expect(text('pie-legend')).toBe('Url100%');
  });

  test('several types: a wedge and a legend line each, an unknown type in grey', async () => {
    await dashboard({ by_type: [['text', 3], ['code', 0], ['audio', 1]] });
    const fills = [...byTestId('pie-chart').querySelectorAll('path')].map((p) => p.getAttribute('fill'));
    expect(fills).toStrictEqual(['#6366f1', '#71717a']);
    expect([...byTestId('pie-legend').children].map((li) => li.textContent)).toStrictEqual(['Text75%', 'Audio25%']);
  });

  test('the top projects, sized against the first', async () => {
    await dashboard({ by_project: [['Travail', 8], ['Perso', 2]] });
    expect(within(byTestId('stats-projects')).getByText('Top projets')).toBeTruthy();
    expect(bars('stats-projects')).toStrictEqual([
      ['Travail', '8', '100%'],
      ['Perso', '2', '25%'],
    ]);
  });
});
