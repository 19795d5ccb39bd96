// The project drop-down of a clip card's action strip.
import { FolderInput } from 'lucide-react';
import { useRef, useState, type MouseEvent } from 'react';
import { createPortal } from 'react-dom';
import type { Project } from '../../api/types';
import { cn } from '../../lib/ui';
import { useAnchoredPosition } from '../../lib/useAnchoredPosition';
import { ProjectMenuEntry } from './ProjectMenuEntry';
import { ClipActionButton } from './ClipActionButton';
import { useOutsidePress } from './useOutsidePress';

export interface ProjectAssignMenuProps {
  clipId: string;
  currentProjectId: string | null;
  projects: Project[];
  onAssign: (clipId: string, projectId: string) => void;
}

export function ProjectAssignMenu({ clipId, currentProjectId, projects, onAssign }: ProjectAssignMenuProps) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  useOutsidePress([root, menu], () => setOpen(false), open);
  const place = useAnchoredPosition(root, menu, open);
  // The menu is drawn on the document's body, over the rows below and the navigation column, but
  // React still bubbles its events to the card: stop them here.
  const stop = (e: MouseEvent) => e.stopPropagation();

  return (
    <div ref={root} className="relative" onClick={stop}>
      <ClipActionButton
        testId="clip-action-assign"
        title="Assigner a un projet"
        onClick={() => setOpen((o) => !o)}
        className={cn(open && 'bg-accent/20 text-accent hover:text-accent')}
      >
        <FolderInput size={13} />
      </ClipActionButton>
      {open &&
        createPortal(
          <div
            ref={menu}
            data-testid="project-assign-menu"
            role="menu"
            style={place}
            onClick={stop}
            onMouseDown={stop}
            onContextMenu={(e) => {
              e.preventDefault();
              e.stopPropagation();
            }}
            className="z-[9999] w-max min-w-[150px] max-w-[min(280px,calc(100vw-16px))] overflow-y-auto animate-slide-in rounded-md border border-border bg-surface-elevated py-1 shadow-xl"
          >
            {projects.length === 0 ? (
              <div className="px-3 py-1.5 text-xs text-text-muted">Aucun projet</div>
            ) : (
              projects.map((p) => (
                <ProjectMenuEntry
                  key={p.id}
                  project={p}
                  testId={`assign-project-${p.id}`}
                  onChoose={() => {
                    onAssign(clipId, p.id);
                    setOpen(false);
                  }}
                  className={p.id === currentProjectId ? 'text-text-primary' : undefined}
                />
              ))
            )}
          </div>,
          document.body,
        )}
    </div>
  );
}
