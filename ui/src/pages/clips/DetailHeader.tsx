// The head of the clip detail: type badge, project, star, edit button and age.
import { Pencil, Star } from 'lucide-react';
import type { Clip } from '../../api/types';
import { contentTypeColor } from '../../lib/ui';
import { clipAge } from './clipRules';
import { DetailProjectMenu } from './DetailProjectMenu';

export interface DetailHeaderProps {
  clip: Clip;
  editing: boolean;
  onEdit: () => void;
}

const badge = 'shrink-0 rounded px-1.5 py-0.5 text-[10px] font-medium text-white';

export function DetailHeader({ clip, editing, onEdit }: DetailHeaderProps) {
  // In a narrow detail column the edit button and the age go to a line of their own, at the right.
  return (
    <div className="flex min-w-0 flex-wrap items-center gap-x-2 gap-y-1">
      {clip.is_secret ? (
        <span data-testid="detail-type" className={`${badge} bg-red-500`}>
          SECRET
        </span>
      ) : (
        <span data-testid="detail-type" className={`${badge} ${contentTypeColor(clip.content_type)}`}>
          {clip.content_type}
        </span>
      )}
      <DetailProjectMenu clip={clip} />
      {clip.is_starred && <Star data-testid="detail-starred" size={13} className="shrink-0 text-amber-400" fill="currentColor" />}
      <div className="ml-auto flex shrink-0 items-center gap-2">
        {!clip.is_secret && !editing && (
          <button
            type="button"
            data-testid="detail-edit-start"
            title="Modifier le contenu"
            aria-label="Modifier le contenu"
            onClick={onEdit}
            className="rounded p-1 text-text-muted transition-colors hover:bg-surface-elevated hover:text-text-primary"
          >
            <Pencil size={13} />
          </button>
        )}
        <span className="whitespace-nowrap text-[11px] text-text-muted">{clipAge(clip.created_at)}</span>
      </div>
    </div>
  );
}
