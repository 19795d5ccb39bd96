// The badge row of a clip card.
import type { Clip, Project } from '../../api/types';
import { contentTypeColor } from '../../lib/ui';
import { clipAge } from './clipRules';

export interface ClipBadgesProps {
  clip: Clip;
  project: Project | undefined;
  dupCount: number;
  bulkMode: boolean;
}

const badge = 'shrink-0 rounded px-1.5 py-px text-[10px] font-medium leading-4';

export function ClipBadges({ clip, project, dupCount, bulkMode }: ClipBadgesProps) {
  const tags = (clip.tags ?? []).slice(0, 2);
  // Badges that do not fit on one line wrap onto the next: the age, last, is never cut.
  return (
    <div className="mt-1.5 flex min-w-0 flex-wrap items-center gap-x-1.5 gap-y-1">
      {clip.is_secret ? (
        <span data-testid="badge-type" className={`${badge} bg-red-500 text-white`}>
          SECRET
        </span>
      ) : (
        <span data-testid="badge-type" className={`${badge} ${contentTypeColor(clip.content_type)} text-white`}>
          {clip.content_type}
        </span>
      )}
      {dupCount > 1 && !bulkMode && (
        <span data-testid="badge-dup" title={`${dupCount} copies identiques`} className={`${badge} bg-amber-500/20 text-amber-400`}>
          x{dupCount}
        </span>
      )}
      {clip.source_app && (
        <span data-testid="badge-source" title="Application source" className={`${badge} max-w-[120px] truncate bg-border text-text-secondary`}>
          {clip.source_app}
        </span>
      )}
      {project && (
        <span
          data-testid="badge-project"
          title={project.name}
          className={`${badge} max-w-[120px] truncate text-white`}
          style={{ backgroundColor: project.color }}
        >
          {project.name}
        </span>
      )}
      {tags.map((tag, i) => (
        <span key={`${i}-${tag}`} data-testid="badge-tag" title={tag} className={`${badge} max-w-[100px] truncate bg-accent/15 text-accent`}>
          {tag}
        </span>
      ))}
      <span className="ml-auto shrink-0 whitespace-nowrap pl-2 text-[10px] text-text-muted">{clipAge(clip.created_at)}</span>
    </div>
  );
}
