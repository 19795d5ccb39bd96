import { useDroppable } from '@dnd-kit/core';
import { Check, ChevronRight, Pencil, Trash2, X, type LucideIcon } from 'lucide-react';
import {
  useEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
} from 'react';
import { cn } from '../lib/ui';
import { askConfirm } from '../stores/confirmStore';
import { showError } from '../stores/toastStore';

export interface ProjectNavRowProps {
  id: string;
  name: string;
  color: string;
  active: boolean;
  onClick: () => void;
  icon?: LucideIcon;
  readonly?: boolean;
  onRename?: (name: string) => void;
  /** Why a new name cannot be taken, or null. */
  checkName?: (name: string) => string | null;
  onDelete?: () => void;
}

/** A project in the navigation column; also the drop target for clips dragged onto it. */
export function ProjectNavRow({ id, name, color, active, onClick, icon: Icon, readonly, onRename, checkName, onDelete }: ProjectNavRowProps) {
  const { setNodeRef, isOver } = useDroppable({ id });
  const [hovered, setHovered] = useState(false);
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(name);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!editing) return;
    const timer = setTimeout(() => input.current?.focus(), 30);
    return () => clearTimeout(timer);
  }, [editing]);

  const startEdit = (e: MouseEvent) => {
    e.stopPropagation();
    setDraft(name);
    setEditing(true);
  };
  const confirm = () => {
    const next = draft.trim();
    if (next === name) {
      setEditing(false);
      return;
    }
    const problem = checkName?.(next) ?? null;
    if (problem !== null) {
      showError(problem);
      return;
    }
    if (next !== '') onRename?.(next);
    setEditing(false);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') confirm();
    else if (e.key === 'Escape') setEditing(false);
  };
  const askDelete = (e: MouseEvent) => {
    e.stopPropagation();
    void askConfirm(`Supprimer "${name}" ?`).then((yes) => yes && onDelete?.());
  };

  if (editing) {
    return (
      <div ref={setNodeRef} className="flex items-center gap-1 px-1.5 py-1">
        <input
          ref={input}
          value={draft}
          onChange={(e) => setDraft(e.target.value)}
          onKeyDown={onKeyDown}
          className="min-w-0 flex-1 rounded border border-border bg-surface-elevated px-1.5 py-0.5 text-[13px] text-text-primary outline-none focus:border-accent"
        />
        <button type="button" title="Valider" onClick={confirm} className="text-text-muted hover:text-accent">
          <Check size={13} />
        </button>
        <button type="button" title="Annuler" onClick={() => setEditing(false)} className="text-text-muted hover:text-text-primary">
          <X size={13} />
        </button>
      </div>
    );
  }

  const showActions = hovered && !readonly && !isOver;
  return (
    <div
      ref={setNodeRef}
      role="button"
      tabIndex={0}
      data-project-id={id}
      onClick={onClick}
      onKeyDown={(e) => {
        if (e.key === 'Enter' && e.target === e.currentTarget) onClick();
      }}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      className={cn(
        'group flex w-full cursor-pointer items-center gap-2 rounded-md px-2.5 py-1.5 text-[13px] transition-colors',
        active ? 'bg-accent/15 text-text-primary' : 'text-text-secondary hover:bg-surface-elevated hover:text-text-primary',
        isOver && 'bg-accent/10 ring-1 ring-accent',
      )}
    >
      {Icon ? (
        <Icon size={14} style={{ color }} />
      ) : (
        <span
          className={cn('h-2 w-2 shrink-0 rounded-full transition-transform', isOver && 'scale-125')}
          style={{ backgroundColor: color }}
        />
      )}
      <span title={name} className="min-w-0 flex-1 truncate">
        {name}
      </span>
      {isOver && <span className="text-[11px] text-accent">Deposer</span>}
      {showActions && (
        <span className="flex items-center gap-1">
          <button type="button" title="Renommer" onClick={startEdit} className="text-text-muted hover:text-text-primary">
            <Pencil size={12} />
          </button>
          <button type="button" title="Supprimer" onClick={askDelete} className="text-text-muted hover:text-red-400">
            <Trash2 size={12} />
          </button>
        </span>
      )}
      {readonly && active && !hovered && !isOver && <ChevronRight size={13} className="text-text-muted" />}
    </div>
  );
}
