// The projects page: every project with the figures of its clips in the clip store, one of them
// expanded to its newest clips, and the creation, renaming and deletion of projects.
import { Folder, Plus } from 'lucide-react';
import { useMemo, useRef, useState } from 'react';
import { projectNameProblem } from '../../lib/nameLimits';
import { projectPalette } from '../../lib/ui';
import { useClipStore } from '../../stores/clipStore';
import { useProjectStore } from '../../stores/projectStore';
import { showError } from '../../stores/toastStore';
import { CreateProjectBox } from './CreateProjectBox';
import { pageFigures, recentClips, type ProjectFigures } from './projectFigures';
import { ProjectRow } from './ProjectRow';

const NO_CLIPS: ProjectFigures = { count: 0, latest: null, dominantType: null };

export function ProjectsPage() {
  const clips = useClipStore((s) => s.clips);
  const { projects, createProjectAction, renameProjectAction, deleteProjectAction } = useProjectStore();

  const [createOpen, setCreateOpen] = useState(false);
  const [newName, setNewName] = useState('');
  const [newColor, setNewColor] = useState(projectPalette[0]);
  const [renaming, setRenaming] = useState<{ id: string; draft: string } | null>(null);
  const [expandedId, setExpandedId] = useState<string | null>(null);

  const figures = useMemo(() => pageFigures(clips, projects), [clips, projects]);
  const recent = useMemo(() => (expandedId === null ? [] : recentClips(clips, expandedId)), [clips, expandedId]);

  // One creation at a time: a second Enter before the answer would make a second project.
  const creating = useRef(false);
  const [createRefusal, setCreateRefusal] = useState<string | null>(null);
  const create = async () => {
    const name = newName.trim();
    if (creating.current) return;
    const problem = projectNameProblem(name, projects);
    setCreateRefusal(problem);
    if (problem !== null) return;
    creating.current = true;
    try {
      await createProjectAction(name, newColor);
      setNewName('');
      setCreateOpen(false);
    } catch {
      // The store has told the user; the box keeps the name for another try.
    } finally {
      creating.current = false;
    }
  };

  const saveRename = () => {
    if (renaming === null) return;
    const name = renaming.draft.trim();
    const problem = projectNameProblem(name, projects, renaming.id);
    if (problem !== null) {
      showError(problem);
      return;
    }
    void renameProjectAction(renaming.id, name);
    setRenaming(null);
  };

  return (
    <section data-testid="projects-page" data-page="projects" className="h-full overflow-y-auto">
      <div className="mx-auto flex max-w-3xl flex-col gap-4 p-6">
        <div className="flex items-center justify-between gap-4">
          <div>
            <h2 className="text-[16px] font-semibold text-text-primary">Projets</h2>
            <p data-testid="projects-assigned" className="text-[12px] text-text-muted">
              {`${figures.assigned} / ${figures.total} clips assignes`}
            </p>
          </div>
          <button
            type="button"
            onClick={() => setCreateOpen(true)}
            className="flex shrink-0 items-center gap-1.5 rounded-md bg-accent px-3 py-1.5 text-[12px] font-medium text-white hover:bg-accent-hover"
          >
            <Plus size={14} />
            Nouveau projet
          </button>
        </div>

        {createOpen && (
          <CreateProjectBox
            name={newName}
            onName={setNewName}
            color={newColor}
            onColor={setNewColor}
            refusal={createRefusal}
            onCreate={() => void create()}
            onCancel={() => {
              setCreateOpen(false);
              setCreateRefusal(null);
            }}
          />
        )}

        {projects.length === 0 ? (
          <div className="flex flex-col items-center gap-2 py-12 text-text-muted">
            <Folder size={28} className="opacity-20" />
            <p className="text-[13px]">Aucun projet.</p>
          </div>
        ) : (
          <div className="flex flex-col gap-2">
            {projects.map((project) => (
              <ProjectRow
                key={project.id}
                project={project}
                figures={figures.projects.get(project.id) ?? NO_CLIPS}
                recent={project.id === expandedId ? recent : null}
                onToggle={() => setExpandedId((id) => (id === project.id ? null : project.id))}
                rename={
                  renaming?.id === project.id
                    ? {
                        draft: renaming.draft,
                        onDraft: (draft) => setRenaming({ id: project.id, draft }),
                        onSave: saveRename,
                        onCancel: () => setRenaming(null),
                      }
                    : null
                }
                onStartRename={() => setRenaming({ id: project.id, draft: project.name })}
                onDelete={() => void deleteProjectAction(project.id)}
              />
            ))}
          </div>
        )}
      </div>
    </section>
  );
}
