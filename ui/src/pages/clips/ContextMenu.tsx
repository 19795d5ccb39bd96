// The right-click menu of a clip card.
import { Copy, FolderInput, MessageSquare, Star, Trash2 } from 'lucide-react';
import { useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import type { Clip, Project } from '../../api/types';
import { cn } from '../../lib/ui';
import { ProjectMenuEntry } from './ProjectMenuEntry';
import { useOutsidePress } from './useOutsidePress';

/** The menu's top left corner keeps at least this far from the window's right and bottom edges. */
export const MENU_EDGE_X = 180;
export const MENU_EDGE_Y = 240;

export interface ContextMenuItemProps {
  icon: ReactNode;
  label: string;
  onClick: () => void;
  danger?: boolean;
  /** Shows the "›" marker of an entry that opens a submenu. */
  submenu?: boolean;
  testId?: string;
}

export function ContextMenuItem({ icon, label, onClick, danger, submenu, testId }: ContextMenuItemProps) {
  return (
    <button
      type="button"
      role="menuitem"
      data-testid={testId}
      onClick={onClick}
      className={cn(
        'flex w-full items-center gap-2 px-3 py-1.5 text-left text-xs transition-colors',
        danger ? 'text-red-400 hover:bg-red-500/10' : 'text-text-secondary hover:bg-border/60 hover:text-text-primary',
      )}
    >
      <span className="flex h-3.5 w-3.5 shrink-0 items-center justify-center">{icon}</span>
      <span className="flex-1">{label}</span>
      {submenu && <span className="text-text-muted">›</span>}
    </button>
  );
}

export interface ContextMenuProps {
  x: number;
  y: number;
  clip: Clip;
  projects: Project[];
  onCopy: () => void;
  onStar: () => void;
  onAssign: (projectId: string) => void;
  /** Absent for clips that must not leave the machine (secrets): the entry is then not offered. */
  onDiscord?: () => void;
  onDelete: () => void;
  onClose: () => void;
}

export function ContextMenu({ x, y, clip, projects, onCopy, onStar, onAssign, onDiscord, onDelete, onClose }: ContextMenuProps) {
  const root = useRef<HTMLDivElement>(null);
  const [submenuOpen, setSubmenuOpen] = useState(false);
  useOutsidePress(root, onClose);

  const left = Math.min(x, window.innerWidth - MENU_EDGE_X);
  const top = Math.min(y, window.innerHeight - MENU_EDGE_Y);
  const then = (action: () => void) => () => {
    action();
    onClose();
  };
  // The menu is drawn at the document's top level (a moved or transformed row would carry a fixed
  // box along), but React still bubbles its events to the card: stop them here.
  const stop = (e: MouseEvent) => e.stopPropagation();

  const menu = (
    <div
      ref={root}
      data-testid="context-menu"
      role="menu"
      style={{ left, top }}
      onClick={stop}
      onMouseDown={stop}
      onContextMenu={(e) => {
        e.preventDefault();
        e.stopPropagation();
      }}
      className="fixed z-[9999] min-w-[170px] animate-slide-in rounded-md border border-border bg-surface-elevated py-1 shadow-2xl"
    >
      <ContextMenuItem testId="context-menu-copy" icon={<Copy size={13} />} label="Copier" onClick={then(onCopy)} />
      <ContextMenuItem
        testId="context-menu-star"
        icon={<Star size={13} fill={clip.is_starred ? 'currentColor' : 'none'} />}
        label={clip.is_starred ? 'Desepingler' : 'Epingler'}
        onClick={then(onStar)}
      />
      <div className="relative">
        <ContextMenuItem
          testId="context-menu-assign"
          icon={<FolderInput size={13} />}
          label="Assigner au projet"
          submenu
          onClick={() => setSubmenuOpen((o) => !o)}
        />
        {submenuOpen && projects.length > 0 && (
          <div
            data-testid="context-menu-projects"
            role="menu"
            className="absolute left-full top-0 ml-1 min-w-[150px] animate-slide-in rounded-md border border-border bg-surface-elevated py-1 shadow-2xl"
          >
            {projects.map((p) => (
              <ProjectMenuEntry
                key={p.id}
                project={p}
                testId={`context-menu-project-${p.id}`}
                onChoose={then(() => onAssign(p.id))}
              />
            ))}
          </div>
        )}
      </div>
      {onDiscord && (
        <ContextMenuItem
          testId="context-menu-discord"
          icon={<MessageSquare size={13} />}
          label="Envoyer Discord"
          onClick={onDiscord}
        />
      )}
      <div className="my-1 h-px bg-border" role="separator" />
      <ContextMenuItem testId="context-menu-delete" icon={<Trash2 size={13} />} label="Supprimer" danger onClick={then(onDelete)} />
    </div>
  );

  return createPortal(menu, document.body);
}
ContextMenu.displayName = 'ContextMenu';
