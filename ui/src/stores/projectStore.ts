// The projects and the selected project.
import { create } from 'zustand';
import { api } from '../api/api';
import type { Project } from '../api/types';
import { sameName } from '../lib/inputChecks';
import { projectPalette } from '../lib/ui';
import { showError } from './toastStore';

interface ProjectState {
  projects: Project[];
  /** null: all clips; "inbox": the Inbox; else a project id. */
  selectedProjectId: string | null;
  fetchProjects: () => Promise<void>;
  selectProject: (id: string | null) => void;
  createProjectAction: (name: string, color?: string) => Promise<Project>;
  renameProjectAction: (id: string, name: string) => Promise<void>;
  deleteProjectAction: (id: string) => Promise<void>;
}

/**
 * The palette colour the fewest projects use, the first in palette order between equals (so the
 * first one no project uses while there is one). Never the colour of a project of the same name,
 * which would look like the same project.
 */
export function pickProjectColor(projects: readonly Project[], name = ''): string {
  const uses = new Map(projectPalette.map((c) => [c, 0]));
  for (const p of projects) {
    const n = uses.get(p.color);
    if (n !== undefined) uses.set(p.color, n + 1);
  }
  const twins = new Set(projects.filter((p) => sameName(p.name, name)).map((p) => p.color));
  const open = projectPalette.filter((c) => !twins.has(c));
  const choices = open.length > 0 ? open : projectPalette;
  return choices.reduce((best, c) => (uses.get(c)! < uses.get(best)! ? c : best));
}

export const useProjectStore = create<ProjectState>()((set, get) => ({
  projects: [],
  selectedProjectId: null,

  fetchProjects: async () => {
    try {
      const projects = await api.getProjects();
      set({ projects });
    } catch {
      showError('Erreur lors du chargement des projets');
    }
  },

  selectProject: (id) => set({ selectedProjectId: id }),

  createProjectAction: async (name, color) => {
    const chosen = color ?? pickProjectColor(get().projects, name);
    try {
      const project = await api.createProject(name, chosen);
      set((state) => ({ projects: [...state.projects, project] }));
      return project;
    } catch {
      showError('Erreur lors de la création du projet');
      throw new Error('create failed');
    }
  },

  renameProjectAction: async (id, name) => {
    const previous = get().projects.find((p) => p.id === id);
    const oldName = previous?.name;
    set((state) => ({ projects: state.projects.map((p) => (p.id === id ? { ...p, name } : p)) }));
    try {
      await api.renameProject(id, name);
    } catch {
      if (previous !== undefined && oldName !== undefined) {
        set((state) => ({
          projects: state.projects.map((p) => (p.id === id ? { ...p, name: oldName } : p)),
        }));
      }
      showError('Erreur lors du renommage');
    }
  },

  deleteProjectAction: async (id) => {
    const { projects, selectedProjectId } = get();
    set({
      projects: projects.filter((p) => p.id !== id),
      selectedProjectId: selectedProjectId === id ? null : selectedProjectId,
    });
    try {
      await api.deleteProject(id);
    } catch {
      set({ projects, selectedProjectId });
      showError('Erreur lors de la suppression du projet');
    }
  },
}));
