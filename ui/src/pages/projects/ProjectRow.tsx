// One project of the projects page: its figures on a header line, and its recent clips when expanded.
import { BarChart3, Check, Clock, Pencil, Trash2, X, type LucideIcon } from 'lucide-react';
import type { MouseEvent } from 'react';
import type { Clip, Project } from '../../api/types';
import { cn, timeAgo } from '../../lib/ui';
import { INBOX_ID } from '../../shell/Sidebar';
import { fieldKeys } from './fieldKeys';
import type { ProjectFigures } from './projectFigures';
import { RecentClips } from './RecentClips';

export interface RenameState {
  draft: string;
  onDraft: (name: string) => void;
  onSave: () => void;
  onCancel: () => void;
}

export interface ProjectRowProps {
  project: Project;
  figures: ProjectFigures;
  /** The recent clips when the row is expanded, else null. */
  recent: readonly Clip[] | null;
  onToggle: () => void;
  /** Present while the project is in rename mode. */
  rename: RenameState | null;
  onStartRename: () => void;
  onDelete: () => void;
}

interface RowButtonProps {
  icon: LucideIcon;
  title: string;
  onClick: () => void;
  className: string;
}

// The row's own buttons never expand or collapse it.
function RowButton({ icon: Icon, title, onClick, className }: RowButtonProps) {
  const click = (e: MouseEvent) => {
    e.stopPropagation();
    onClick();
  };
  return (
    <button type="button" title={title} aria-label={title} onClick={click} className={cn('rounded p-1', className)}>
      <Icon size={14} />
    </button>
  );
}

function RenameField({ draft, onDraft, onSave, onCancel }: RenameState) {
  return (
    <input
      data-testid="project-rename-input"
      autoFocus
      value={draft}
      onChange={(e) => onDraft(e.target.value)}
      onKeyDown={fieldKeys(onSave, onCancel)}
      onClick={(e) => e.stopPropagation()}
      className="min-w-0 flex-1 rounded border border-accent bg-surface-elevated px-2 py-0.5 text-[13px] text-text-primary outline-none"
    />
  );
}

export function ProjectRow({ project, figures, recent, onToggle, rename, onStartRename, onDelete }: ProjectRowProps) {
  const expanded = recent !== null;
  const { count, latest, dominantType } = figures;
  return (
    <div
      data-testid={`project-row-${project.id}`}
      data-expanded={expanded}
      className={cn('overflow-hidden rounded-lg border border-border', expanded ? 'bg-surface-elevated' : 'bg-surface')}
    >
      <div
        data-testid="project-header"
        aria-expanded={expanded}
        onClick={() => {
          if (rename === null) onToggle();
        }}
        className="flex min-h-[48px] cursor-pointer items-center gap-3 px-4 py-2.5"
      >
        <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ backgroundColor: project.color }} />
        {rename !== null ? (
          <RenameField {...rename} />
        ) : (
          <span data-testid="project-name" title={project.name} className="min-w-0 flex-1 truncate text-[13px] font-medium text-text-primary">
            {project.name}
          </span>
        )}
        <span className="flex shrink-0 items-center gap-3 text-[11px] text-text-muted">
          <span className="flex items-center gap-1">
            <BarChart3 size={12} />
            <span data-testid="project-count">{`${count} clip${count === 1 ? '' : 's'}`}</span>
          </span>
          {latest !== null && (
            <span className="hidden items-center gap-1 sm:flex">
              <Clock size={12} />
              <span data-testid="project-latest">{timeAgo(latest)}</span>
            </span>
          )}
          {dominantType !== null && (
            <span data-testid="project-dominant-type" className="rounded bg-border px-1.5 py-px text-[10px] font-medium text-text-secondary">
              {dominantType}
            </span>
          )}
        </span>
        {rename !== null ? (
          <span className="flex shrink-0 items-center gap-0.5">
            <RowButton icon={Check} title="Valider" onClick={rename.onSave} className="text-emerald-400 hover:bg-emerald-500/10" />
            <RowButton icon={X} title="Annuler" onClick={rename.onCancel} className="text-text-muted hover:bg-border hover:text-text-primary" />
          </span>
        ) : (
          project.id !== INBOX_ID && (
            <span className="flex shrink-0 items-center gap-0.5">
              <RowButton icon={Pencil} title="Renommer" onClick={onStartRename} className="text-text-muted hover:bg-border hover:text-text-primary" />
              <RowButton icon={Trash2} title="Supprimer" onClick={onDelete} className="text-text-muted hover:bg-red-500/10 hover:text-red-400" />
            </span>
          )
        )}
      </div>
      {recent !== null && <RecentClips clips={recent} count={count} color={project.color} />}
    </div>
  );
}
