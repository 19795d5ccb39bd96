// The clips on show and the selected clip.
import { create } from 'zustand';
import { api } from '../api/api';
import type { Clip } from '../api/types';
import { CLIP_STORE_LIMIT } from '../lib/ui';
import { showError } from './toastStore';

interface ClipState {
  clips: Clip[];
  selectedClip: Clip | null;
  isLoading: boolean;
  searchQuery: string;
  fetchClips: (projectId?: string | null) => Promise<void>;
  searchClipsAction: (query: string, projectId?: string | null) => Promise<void>;
  selectClip: (clip: Clip | null) => void;
  starClipAction: (id: string, starred: boolean) => Promise<void>;
  deleteClipAction: (id: string) => Promise<void>;
  assignToProject: (clipId: string, projectId: string) => Promise<void>;
  /** Newest first. */
  prependClips: (clips: Clip[]) => void;
  patchClip: (id: string, fields: Partial<Clip>) => void;
  updateClipAction: (id: string, content: string) => Promise<void>;
  updateTagsAction: (id: string, tags: string[]) => Promise<void>;
  bulkDeleteAction: (ids: string[]) => Promise<void>;
  bulkStarAction: (ids: string[], starred: boolean) => Promise<void>;
  bulkAssignAction: (ids: string[], projectId: string) => Promise<void>;
}

type Setter = (fn: (state: ClipState) => Partial<ClipState>) => void;

/** Copies `fields` onto every clip whose id is in `ids`, in the list and on the selection. */
function patchMany(set: Setter, ids: ReadonlySet<string>, fields: Partial<Clip>): void {
  set((state) => ({
    clips: state.clips.map((c) => (ids.has(c.id) ? { ...c, ...fields } : c)),
    selectedClip:
      state.selectedClip && ids.has(state.selectedClip.id)
        ? { ...state.selectedClip, ...fields }
        : state.selectedClip,
  }));
}

export const useClipStore = create<ClipState>()((set, get) => {
  const patch = (id: string, fields: Partial<Clip>) => patchMany(set, new Set([id]), fields);

  return {
    clips: [],
    selectedClip: null,
    isLoading: false,
    searchQuery: '',

    fetchClips: async (projectId) => {
      set({ isLoading: true });
      try {
        const clips = await api.getClips(projectId ?? null);
        // Where the list benchmark starts its clock.
        performance.mark('clips-received');
        set({ clips, isLoading: false });
      } catch {
        set({ isLoading: false });
        showError('Erreur lors du chargement des clips');
      }
    },

    searchClipsAction: async (query, projectId) => {
      if (query.trim() === '') {
        set({ searchQuery: '' });
        await get().fetchClips(projectId);
        return;
      }
      set({ isLoading: true, searchQuery: query });
      try {
        const clips = await api.searchClips(query, projectId ?? null);
        set({ clips, isLoading: false });
      } catch {
        set({ isLoading: false });
        showError('Erreur de recherche');
      }
    },

    selectClip: (clip) => set({ selectedClip: clip }),

    starClipAction: async (id, starred) => {
      patch(id, { is_starred: starred });
      try {
        await api.starClip(id, starred);
      } catch {
        patch(id, { is_starred: !starred });
        showError("Erreur lors de l'épinglage");
      }
    },

    deleteClipAction: async (id) => {
      const { clips, selectedClip } = get();
      set({
        clips: clips.filter((c) => c.id !== id),
        selectedClip: selectedClip?.id === id ? null : selectedClip,
      });
      try {
        await api.deleteClip(id);
      } catch {
        set({ clips, selectedClip });
        showError('Erreur lors de la suppression');
      }
    },

    assignToProject: async (clipId, projectId) => {
      patch(clipId, { project_id: projectId });
      try {
        await api.assignClipToProject(clipId, projectId);
      } catch {
        showError("Erreur lors de l'assignation");
      }
    },

    prependClips: (clips) =>
      set((state) => ({ clips: [...clips, ...state.clips].slice(0, CLIP_STORE_LIMIT) })),

    patchClip: (id, fields) => patch(id, fields),

    updateClipAction: async (id, content) => {
      const previous = get().clips.find((c) => c.id === id);
      const oldContent = previous?.content;
      patch(id, { content });
      try {
        await api.updateClip(id, content);
      } catch {
        if (previous !== undefined && oldContent !== undefined) patch(id, { content: oldContent });
        showError('Erreur lors de la modification');
      }
    },

    updateTagsAction: async (id, tags) => {
      patch(id, { tags });
      try {
        await api.updateClipTags(id, tags);
      } catch {
        showError('Erreur lors de la mise à jour des tags');
      }
    },

    bulkDeleteAction: async (ids) => {
      const gone = new Set(ids);
      set((state) => ({
        clips: state.clips.filter((c) => !gone.has(c.id)),
        selectedClip: state.selectedClip && gone.has(state.selectedClip.id) ? null : state.selectedClip,
      }));
      await Promise.allSettled(ids.map((id) => api.deleteClip(id)));
    },

    bulkStarAction: async (ids, starred) => {
      patchMany(set, new Set(ids), { is_starred: starred });
      await Promise.allSettled(ids.map((id) => api.starClip(id, starred)));
    },

    bulkAssignAction: async (ids, projectId) => {
      patchMany(set, new Set(ids), { project_id: projectId });
      await Promise.allSettled(ids.map((id) => api.assignClipToProject(id, projectId)));
    },
  };
});
