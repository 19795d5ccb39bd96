// The project button of the clip detail's header, with its menu.
import { Folder, X } from 'lucide-react';
import { useRef, useState } from 'react';
import type { Clip } from '../../api/types';
import { cn } from '../../lib/ui';
import { useClipStore } from '../../stores/clipStore';
import { useProjectStore } from '../../stores/projectStore';
import { ProjectMenuEntry } from './ProjectMenuEntry';
import { useOutsidePress } from './useOutsidePress';

export function DetailProjectMenu({ clip }: { clip: Clip }) {
  const projects = useProjectStore((s) => s.projects);
  const assignToProject = useClipStore((s) => s.assignToProject);
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useOutsidePress(root, () => setOpen(false), open);

  if (projects.length === 0) return null;
  const project = clip.project_id ? projects.find((p) => p.id === clip.project_id) : undefined;
  const assign = (projectId: string) => {
    setOpen(false);
    void assignToProject(clip.id, projectId);
  };

  return (
    // Shrinks (its name cut short) before the header's age is pushed out of a narrow panel.
    <div ref={root} className="relative flex min-w-0">
      <button
        type="button"
        data-testid="detail-project"
        title="Assigner a un projet"
        onClick={() => setOpen((o) => !o)}
        style={project ? { backgroundColor: project.color } : undefined}
        className={cn(
          'inline-flex min-w-0 max-w-[160px] items-center gap-1 rounded px-1.5 py-0.5 text-[10px] font-medium',
          project ? 'text-white' : 'border border-border text-text-secondary hover:text-text-primary',
        )}
      >
        <Folder size={11} className="shrink-0" />
        <span title={project?.name} className="truncate">
          {project ? project.name : 'Projet'}
        </span>
      </button>
      {open && (
        <div
          data-testid="detail-project-menu"
          role="menu"
          className="absolute left-0 top-full z-30 mt-1 min-w-[170px] animate-slide-in rounded-md border border-border bg-surface-elevated py-1 shadow-xl"
        >
          {project && (
            <button
              type="button"
              role="menuitem"
              data-testid="detail-project-remove"
              onClick={() => assign('')}
              className="flex w-full items-center gap-2 px-3 py-1.5 text-left text-xs text-text-secondary hover:bg-border/60 hover:text-red-400"
            >
              <X size={11} />
              Retirer du projet
            </button>
          )}
          {projects
            .filter((p) => p.id !== project?.id)
            .map((p) => (
              <ProjectMenuEntry key={p.id} project={p} testId={`detail-project-${p.id}`} onChoose={() => assign(p.id)} />
            ))}
        </div>
      )}
    </div>
  );
}
