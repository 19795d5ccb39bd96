// The status line under the history list: counts and duplicates, their confirmation, or the bulk actions.
import { Copy, Star, Trash2, TriangleAlert } from 'lucide-react';
import type { Project } from '../../api/types';
import { cn } from '../../lib/ui';
import { ProjectMenuEntry } from './ProjectMenuEntry';
import { plural } from './clipListModel';
import { ListButton, type ListButtonProps } from './ListButton';

function FooterButton({ className, ...button }: ListButtonProps) {
  const look = 'rounded px-2 py-1 text-text-secondary hover:bg-surface-elevated hover:text-text-primary';
  return <ListButton {...button} className={cn(look, className)} />;
}

const bar = 'flex min-h-[36px] shrink-0 items-center gap-1 border-t border-border px-2 py-1 text-[11px]';

export interface CountsFooterProps {
  filteredCount: number;
  loadedCount: number;
  filterActive: boolean;
  duplicateCount: number;
  onAskRemoveDuplicates: () => void;
}

export function CountsFooter({ filteredCount, loadedCount, filterActive, duplicateCount, onAskRemoveDuplicates }: CountsFooterProps) {
  const n = duplicateCount;
  return (
    <div className={cn(bar, 'justify-between text-text-muted')}>
      <span className="px-1 tabular-nums">
        {filterActive
          ? `${filteredCount} / ${loadedCount} clips`
          : `${loadedCount} ${loadedCount === 1 ? 'clip' : 'clips'}`}
      </span>
      {n > 0 && (
        <FooterButton
          className="text-accent-secondary hover:text-accent-secondary"
          title={`${n} ${plural(n, 'doublon')} ${plural(n, 'détecté')}`}
          onClick={onAskRemoveDuplicates}
        >
          <Copy size={11} />
          {n} {plural(n, 'doublon')}
        </FooterButton>
      )}
    </div>
  );
}

export interface DuplicateConfirmProps {
  count: number;
  onConfirm: () => void;
  onCancel: () => void;
}

export function DuplicateConfirm({ count, onConfirm, onCancel }: DuplicateConfirmProps) {
  return (
    <div className={cn(bar, 'text-amber-400')}>
      <TriangleAlert size={12} className="mx-1 shrink-0" />
      <span className="flex-1">
        Supprimer {count} {plural(count, 'doublon')} ?
      </span>
      <FooterButton className="text-red-400 hover:text-red-300" onClick={onConfirm}>
        Confirmer
      </FooterButton>
      <FooterButton onClick={onCancel}>Annuler</FooterButton>
    </div>
  );
}

export interface BulkFooterProps {
  selectedCount: number;
  projects: readonly Project[];
  menuOpen: boolean;
  onToggleMenu: () => void;
  onDelete: () => void;
  onStar: (starred: boolean) => void;
  onAssign: (projectId: string) => void;
}

export function BulkFooter({ selectedCount, projects, menuOpen, onToggleMenu, onDelete, onStar, onAssign }: BulkFooterProps) {
  // Its buttons are wider together than the list column: they wrap onto a second line, and the
  // project menu is placed on the bar, not on its button, so it opens over the list whatever line
  // the button ended on.
  return (
    <div className={cn(bar, 'relative flex-wrap')}>
      <span className="px-1 tabular-nums text-text-secondary">
        {selectedCount} {plural(selectedCount, 'clip')}
      </span>
      <FooterButton className="text-red-400 hover:text-red-300" onClick={onDelete}>
        <Trash2 size={11} />
        Supprimer
      </FooterButton>
      <FooterButton onClick={() => onStar(true)}>
        <Star size={11} />
        Epingler
      </FooterButton>
      <FooterButton onClick={() => onStar(false)}>
        <Star size={11} />
        Désépingler
      </FooterButton>
      {projects.length > 0 && (
        <FooterButton className={cn(menuOpen && 'text-text-primary')} onClick={onToggleMenu}>
          Projet ▾
        </FooterButton>
      )}
      {projects.length > 0 && menuOpen && (
        <div
          role="menu"
          className="absolute bottom-full right-2 z-30 mb-1 max-h-60 min-w-[160px] max-w-[calc(100%-16px)] animate-slide-in overflow-y-auto rounded-md border border-border bg-surface-elevated py-1 shadow-xl"
        >
          {projects.map((p) => (
            <ProjectMenuEntry key={p.id} project={p} onChoose={() => onAssign(p.id)} />
          ))}
        </div>
      )}
    </div>
  );
}
