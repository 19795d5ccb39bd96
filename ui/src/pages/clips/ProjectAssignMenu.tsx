// The project drop-down of a clip card's action strip.
import { FolderInput } from 'lucide-react';
import { useRef, useState } from 'react';
import type { Project } from '../../api/types';
import { cn } from '../../lib/ui';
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
  useOutsidePress(root, () => setOpen(false), open);

  return (
    // Clicks inside the menu do not reach the card.
    <div ref={root} className="relative" onClick={(e) => e.stopPropagation()}>
      <ClipActionButton
        testId="clip-action-assign"
        title="Assigner a un projet"
        onClick={() => setOpen((o) => !o)}
        className={cn(open && 'bg-accent/20 text-accent hover:text-accent')}
      >
        <FolderInput size={13} />
      </ClipActionButton>
      {open && (
        <div
          data-testid="project-assign-menu"
          role="menu"
          className="absolute right-0 top-full z-30 mt-1 min-w-[150px] animate-slide-in rounded-md border border-border bg-surface-elevated py-1 shadow-xl"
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
        </div>
      )}
    </div>
  );
}
