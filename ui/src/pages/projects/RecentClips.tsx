// The body of an expanded project: its newest clips and how many more it has.
import { Folder } from 'lucide-react';
import type { Clip } from '../../api/types';
import { displayLines, timeAgo } from '../../lib/ui';
import { SECRET_MASK } from '../clips/clipRules';
import { RECENT_CLIP_COUNT } from './projectFigures';

export interface RecentClipsProps {
  clips: readonly Clip[];
  /** All the project's clips in the store, of which `clips` are the first. */
  count: number;
  color: string;
}

export function RecentClips({ clips, count, color }: RecentClipsProps) {
  if (clips.length === 0) {
    return (
      <div className="flex items-center gap-2 border-t border-border px-4 py-3 text-[12px] text-text-muted">
        <Folder size={14} className="opacity-40" />
        <span>Aucun clip dans ce projet.</span>
      </div>
    );
  }
  return (
    <div data-testid="project-recent-clips" className="border-t border-border px-4 py-3">
      <h3 className="mb-2 text-[10px] font-medium uppercase tracking-wide text-text-muted">Clips recents</h3>
      <ul className="flex flex-col gap-1.5">
        {clips.map((clip) => (
          <li key={clip.id} data-testid="project-recent-clip" className="flex min-w-0 items-center gap-2 text-[12px]">
            <span className="h-1.5 w-1.5 shrink-0 rounded-full opacity-60" style={{ backgroundColor: color }} />
            <span data-testid="project-recent-line" className="min-w-0 flex-1 truncate font-mono text-text-secondary">
              {clip.is_secret ? SECRET_MASK : displayLines(clip.content, 1)}
            </span>
            <span className="shrink-0 text-[11px] text-text-muted">{timeAgo(clip.created_at)}</span>
          </li>
        ))}
      </ul>
      {count > RECENT_CLIP_COUNT && (
        <p data-testid="project-more-clips" className="mt-2 text-[11px] text-text-muted">
          {`+${count - RECENT_CLIP_COUNT} autres clips`}
        </p>
      )}
    </div>
  );
}
