// One project in a menu of projects: its colour dot and its name, cut with an ellipsis so that a
// long one does not widen the menu past the window.
import type { Project } from '../../api/types';
import { cn } from '../../lib/ui';

export function ProjectMenuEntry({
  project,
  onChoose,
  testId,
  className,
}: {
  project: Project;
  onChoose: () => void;
  testId?: string;
  className?: string;
}) {
  return (
    <button
      type="button"
      role="menuitem"
      data-testid={testId}
      onClick={onChoose}
      className={cn(
        'flex w-full items-center gap-2 px-3 py-1.5 text-left text-xs text-text-secondary hover:bg-border/60 hover:text-text-primary',
        className,
      )}
    >
      <span className="h-2 w-2 shrink-0 rounded-full" style={{ backgroundColor: project.color }} />
      <span title={project.name} className="max-w-[220px] truncate">
        {project.name}
      </span>
    </button>
  );
}
