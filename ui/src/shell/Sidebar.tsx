import { BarChart3, Clipboard, Folder, Inbox, Lock, Pin, Plus, Settings, Zap } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { projectNameProblem } from '../lib/nameLimits';
import { cn, type PageId } from '../lib/ui';
import { useClipStore } from '../stores/clipStore';
import { useProjectStore } from '../stores/projectStore';
import { NavItem } from './NavItem';
import { ProjectNavRow } from './ProjectNavRow';

export const INBOX_ID = 'inbox';
const INBOX_COLOR = '#6366f1';
const CREATE_ERROR_MS = 4000;

export interface SidebarProps {
  currentPage: PageId;
  onNavigate: (page: PageId) => void;
}

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export function Sidebar({ currentPage, onNavigate }: SidebarProps) {
  const clipCount = useClipStore((s) => s.clips.length);
  const fetchClips = useClipStore((s) => s.fetchClips);
  const { projects, selectedProjectId, selectProject, createProjectAction, renameProjectAction, deleteProjectAction } =
    useProjectStore();

  const [creating, setCreating] = useState(false);
  const [newName, setNewName] = useState('');
  const [createError, setCreateError] = useState<string | null>(null);
  const errorTimers = useRef<ReturnType<typeof setTimeout>[]>([]);
  useEffect(() => () => errorTimers.current.forEach(clearTimeout), []);

  const others = projects.filter((p) => p.id !== INBOX_ID);
  const onClips = currentPage === 'clips';

  const openProject = (id: string | null) => {
    // The history page loads when it mounts and when the project changes; only a click that does
    // neither (the current row, on the history page) has to reload it here.
    if (onClips && id === selectedProjectId) void fetchClips(id);
    selectProject(id);
    onNavigate('clips');
  };

  const closeField = () => {
    setCreating(false);
    setNewName('');
  };

  // One creation at a time: a second Enter before the answer would make a second project.
  const submitting = useRef(false);
  const showCreateError = (text: string) => {
    setCreateError(text);
    // Each failure removes its own message later; a newer one may replace it meanwhile.
    errorTimers.current.push(setTimeout(() => setCreateError(null), CREATE_ERROR_MS));
  };
  const create = async () => {
    const name = newName.trim();
    if (submitting.current) return;
    const problem = projectNameProblem(name, projects);
    if (problem !== null) {
      showCreateError(problem);
      return;
    }
    submitting.current = true;
    try {
      await createProjectAction(name);
      closeField();
      setCreateError(null);
    } catch (e) {
      showCreateError(errorText(e));
    } finally {
      submitting.current = false;
    }
  };

  const onFieldKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      if (!e.repeat) void create();
    } else if (e.key === 'Escape') closeField();
  };

  return (
    <aside data-testid="sidebar" className="flex h-full w-[220px] shrink-0 flex-col border-r border-border bg-surface">
      <div className="flex items-center gap-2 px-4 py-4">
        <span className="flex h-6 w-6 items-center justify-center rounded-md bg-accent">
          <Clipboard size={14} className="text-white" />
        </span>
        <span className="font-semibold text-text-primary">Brimel</span>
      </div>

      <nav className="flex flex-col gap-0.5 px-2">
        <NavItem
          testId="nav-clips"
          icon={Clipboard}
          label="Historique"
          badge={clipCount > 0 ? clipCount : undefined}
          active={onClips && selectedProjectId === null}
          onClick={() => openProject(null)}
        />
        <NavItem testId="nav-pinned" icon={Pin} label="Epingles" active={currentPage === 'pinned'} onClick={() => onNavigate('pinned')} />
        <NavItem icon={Lock} label="Coffre" active={currentPage === 'vault'} onClick={() => onNavigate('vault')} />
        <NavItem icon={Zap} label="Automations" active={currentPage === 'automations'} onClick={() => onNavigate('automations')} />
        <NavItem
          icon={Folder}
          label="Projets"
          badge={others.length > 0 ? others.length : undefined}
          active={currentPage === 'projects'}
          onClick={() => onNavigate('projects')}
        />
      </nav>

      <div className="mt-4 flex min-h-0 flex-1 flex-col px-2">
        <div className="flex items-center justify-between px-2.5 pb-1">
          <span className="text-[11px] font-medium uppercase tracking-wide text-text-muted">Projets</span>
          <button type="button" title="Nouveau projet" onClick={() => setCreating(true)} className="text-text-muted hover:text-text-primary">
            <Plus size={13} />
          </button>
        </div>
        {createError !== null && (
          <div className="mx-1 mb-1 rounded border border-red-500/30 bg-red-500/10 px-2 py-1 text-[12px] text-red-400">{createError}</div>
        )}
        {creating && (
          <input
            data-testid="new-project-input"
            autoFocus
            value={newName}
            placeholder="Nom du projet..."
            onChange={(e) => setNewName(e.target.value)}
            onKeyDown={onFieldKey}
            onBlur={() => {
              if (newName.trim() === '') closeField();
            }}
            className="mx-1 mb-1 rounded border border-border bg-surface-elevated px-2 py-1 text-[13px] text-text-primary outline-none placeholder:text-text-muted focus:border-accent"
          />
        )}
        <div className="flex min-h-0 flex-1 flex-col gap-0.5 overflow-y-auto">
          <ProjectNavRow
            id={INBOX_ID}
            name="Inbox"
            color={INBOX_COLOR}
            icon={Inbox}
            readonly
            active={onClips && selectedProjectId === INBOX_ID}
            onClick={() => openProject(INBOX_ID)}
          />
          {others.map((p) => (
            <ProjectNavRow
              key={p.id}
              id={p.id}
              name={p.name}
              color={p.color}
              active={onClips && selectedProjectId === p.id}
              onClick={() => openProject(p.id)}
              checkName={(name) => projectNameProblem(name, projects, p.id)}
              onRename={(name) => void renameProjectAction(p.id, name)}
              onDelete={() => void deleteProjectAction(p.id)}
            />
          ))}
        </div>
      </div>

      <div className="flex items-center justify-between border-t border-border px-4 py-2.5">
        <button
          type="button"
          title="Statistiques"
          onClick={() => onNavigate('stats')}
          className={cn('text-text-muted hover:text-text-primary', currentPage === 'stats' && 'text-accent hover:text-accent')}
        >
          <BarChart3 size={15} />
        </button>
        <button
          type="button"
          data-testid="nav-settings"
          title="Parametres"
          onClick={() => onNavigate('settings')}
          className={cn('text-text-muted hover:text-text-primary', currentPage === 'settings' && 'text-accent hover:text-accent')}
        >
          <Settings size={15} />
        </button>
      </div>
    </aside>
  );
}
