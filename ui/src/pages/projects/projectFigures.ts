// What the projects page shows of each project, worked out from the clips the clip store holds.
import type { Clip, Project } from '../../api/types';

export interface ProjectFigures {
  count: number;
  /** Greatest `created_at` among the project's clips; null without clips. */
  latest: number | null;
  /** The most frequent content type; null without clips. */
  dominantType: string | null;
}

export interface PageFigures {
  /** The store's clips that lie in a project, listed or not. */
  assigned: number;
  total: number;
  projects: Map<string, ProjectFigures>;
}

export const RECENT_CLIP_COUNT = 5;

interface Tally {
  count: number;
  latest: number | null;
  /** Insertion order is the order the types were met in, newest clip first. */
  types: Map<string, number>;
}

/** The type with the highest count; of equal counts the one met first. */
function dominant(types: ReadonlyMap<string, number>): string | null {
  let best: string | null = null;
  let bestCount = 0;
  for (const [type, n] of types) {
    if (n > bestCount) {
      best = type;
      bestCount = n;
    }
  }
  return best;
}

/** The header's figures and those of every listed project, in one pass over `clips` (newest first). */
export function pageFigures(clips: readonly Clip[], projects: readonly Project[]): PageFigures {
  const tallies = new Map<string, Tally>(projects.map((p) => [p.id, { count: 0, latest: null, types: new Map() }]));
  let assigned = 0;
  for (const clip of clips) {
    // A clip announced by the browser extension arrives without the key at all.
    if (clip.project_id == null) continue;
    assigned += 1;
    const tally = tallies.get(clip.project_id);
    if (tally === undefined) continue;
    tally.count += 1;
    if (tally.latest === null || clip.created_at > tally.latest) tally.latest = clip.created_at;
    tally.types.set(clip.content_type, (tally.types.get(clip.content_type) ?? 0) + 1);
  }
  const figures = [...tallies].map(([id, t]): [string, ProjectFigures] => [
    id,
    { count: t.count, latest: t.latest, dominantType: dominant(t.types) },
  ]);
  return { assigned, total: clips.length, projects: new Map(figures) };
}

/** The project's first clips in store order, that is its newest. */
export function recentClips(clips: readonly Clip[], projectId: string): Clip[] {
  const found: Clip[] = [];
  for (const clip of clips) {
    if (clip.project_id !== projectId) continue;
    found.push(clip);
    if (found.length === RECENT_CLIP_COUNT) break;
  }
  return found;
}
