import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/api';
import type { Clip, Project } from '../api/types';
import { makeClip, makeProject } from '../test/fixtures';
import { projectPalette } from '../lib/ui';
import { useClipStore } from './clipStore';
import { useProjectStore } from './projectStore';
import { useToastStore } from './toastStore';

vi.mock('../api/api', () => ({
  api: {
    getClips: vi.fn(),
    searchClips: vi.fn(),
    starClip: vi.fn(),
    deleteClip: vi.fn(),
    assignClipToProject: vi.fn(),
    updateClip: vi.fn(),
    updateClipTags: vi.fn(),
    getProjects: vi.fn(),
    createProject: vi.fn(),
    renameProject: vi.fn(),
    deleteProject: vi.fn(),
  },
}));

const mocked = vi.mocked(api);

const initialClips = useClipStore.getState();
const initialProjects = useProjectStore.getState();
const initialToasts = useToastStore.getState();

const clip = makeClip;

function project(id: string, color: string, name = `name ${id}`): Project {
  return makeProject(id, { color, name });
}

const messages = () => useToastStore.getState().toasts.map((t) => t.message);
const errorToasts = () =>
  useToastStore
    .getState()
    .toasts.filter((t) => t.type === 'error')
    .map((t) => t.message);

beforeEach(() => {
  vi.useFakeTimers();
  vi.resetAllMocks();
  useClipStore.setState(initialClips, true);
  useProjectStore.setState(initialProjects, true);
  useToastStore.setState(initialToasts, true);
});

afterEach(() => {
  vi.clearAllTimers();
  vi.useRealTimers();
});

describe('toasts', () => {
  it('keeps the last four and removes each 2200 ms after its own show', () => {
    const { show } = useToastStore.getState();
    for (let i = 1; i <= 5; i++) {
      show(`t${i}`);
      vi.advanceTimersByTime(100);
    }
    // t1 shown at 0, t2 at 100, ... t5 at 400; now is 500.
    expect(messages()).toEqual(['t2', 't3', 't4', 't5']);
    vi.advanceTimersByTime(2200 - 500 + 100 - 1); // 1799: just before t2 expires (2300)
    expect(messages()).toEqual(['t2', 't3', 't4', 't5']);
    vi.advanceTimersByTime(1); // 2300
    expect(messages()).toEqual(['t3', 't4', 't5']);
    vi.advanceTimersByTime(100);
    expect(messages()).toEqual(['t4', 't5']);
    vi.advanceTimersByTime(100);
    expect(messages()).toEqual(['t5']);
    vi.advanceTimersByTime(100);
    expect(messages()).toEqual([]);
  });

  it('defaults to success, gives base-36 ids of up to 7 characters, dismisses by id', () => {
    const { show } = useToastStore.getState();
    show('a');
    show('b', 'info');
    const [a, b] = useToastStore.getState().toasts;
    expect(a.type).toBe('success');
    expect(b.type).toBe('info');
    for (const t of [a, b]) expect(t.id).toMatch(/^[0-9a-z]{1,7}$/);
    useToastStore.getState().dismiss(a.id);
    expect(messages()).toEqual(['b']);
  });
});

describe('project store', () => {
  it.each([
    { taken: [] as string[], expected: projectPalette[0] },
    { taken: projectPalette.slice(0, 3), expected: projectPalette[3] },
    { taken: [projectPalette[0], projectPalette[2]], expected: projectPalette[1] },
    { taken: [projectPalette[0].toUpperCase()], expected: projectPalette[0] },
  ])('picks $expected when $taken are taken', async ({ taken, expected }) => {
    useProjectStore.setState({ projects: taken.map((c, i) => project(`p${i}`, c)) });
    const created = project('new', expected, 'New');
    mocked.createProject.mockResolvedValue(created);
    const result = await useProjectStore.getState().createProjectAction('New');
    expect(mocked.createProject).toHaveBeenCalledWith('New', expected);
    expect(result).toEqual(created);
    expect(useProjectStore.getState().projects[useProjectStore.getState().projects.length - 1]).toEqual(created);
  });

  const everyColourOnce = () => projectPalette.map((c, i) => project(`p${i}`, c));
  it.each([
    { why: 'every colour used once: the first', projects: everyColourOnce(), name: 'New', expected: projectPalette[0] },
    {
      why: 'the first used twice: the next least used',
      projects: [...everyColourOnce(), project('again', projectPalette[0])],
      name: 'New',
      expected: projectPalette[1],
    },
    {
      why: 'every colour used once, the first two by projects of the same name in other letters',
      projects: [project('a', projectPalette[0], 'Doublon'), project('b', projectPalette[1], 'DOUBLON'), ...everyColourOnce().slice(2)],
      name: 'Doublon',
      expected: projectPalette[2],
    },
  ])('$why', async ({ projects, name, expected }) => {
    useProjectStore.setState({ projects });
    mocked.createProject.mockImplementation(async (n, color) => project('x', color, n));
    await useProjectStore.getState().createProjectAction(name);
    expect(mocked.createProject).toHaveBeenCalledWith(name, expected);
  });

  it('sends a given colour as is', async () => {
    useProjectStore.setState({ projects: [project('p', '#123456')] });
    mocked.createProject.mockImplementation(async (name, color) => project('x', color, name));
    await useProjectStore.getState().createProjectAction('  B ', '#123456');
    expect(mocked.createProject).toHaveBeenLastCalledWith('  B ', '#123456');
  });

  it('throws "create failed" and shows its toast when creation fails', async () => {
    useProjectStore.setState({ projects: [project('inbox', '#2955ff')] });
    mocked.createProject.mockRejectedValue(new Error('disk full'));
    await expect(useProjectStore.getState().createProjectAction('X')).rejects.toThrow(/^create failed$/);
    expect(errorToasts()).toEqual(['Erreur lors de la création du projet']);
    expect(useProjectStore.getState().projects).toHaveLength(1);
  });

  it('deleting the selected project clears the selection at once and restores it on failure', async () => {
    const projects = [project('inbox', '#2955ff'), project('p1', '#00d4ff'), project('p2', '#ec4899')];
    useProjectStore.setState({ projects, selectedProjectId: 'p1' });
    let reject!: (e: unknown) => void;
    mocked.deleteProject.mockReturnValue(new Promise((_, r) => (reject = r)));
    const pending = useProjectStore.getState().deleteProjectAction('p1');
    expect(useProjectStore.getState().selectedProjectId).toBeNull();
    expect(useProjectStore.getState().projects.map((p) => p.id)).toEqual(['inbox', 'p2']);
    reject(new Error('no'));
    await pending;
    expect(useProjectStore.getState().selectedProjectId).toBe('p1');
    expect(useProjectStore.getState().projects).toEqual(projects);
    expect(errorToasts()).toEqual(['Erreur lors de la suppression du projet']);
  });

  it('deleting another project keeps the selection', async () => {
    useProjectStore.setState({
      projects: [project('p1', '#00d4ff'), project('p2', '#ec4899')],
      selectedProjectId: 'p2',
    });
    mocked.deleteProject.mockResolvedValue(null);
    await useProjectStore.getState().deleteProjectAction('p1');
    expect(useProjectStore.getState().selectedProjectId).toBe('p2');
    expect(useProjectStore.getState().projects.map((p) => p.id)).toEqual(['p2']);
    expect(messages()).toEqual([]);
  });

  it('a failed rename puts the old name back', async () => {
    useProjectStore.setState({ projects: [project('p1', '#00d4ff', 'Old'), project('p2', '#ec4899', 'Other')] });
    let reject!: (e: unknown) => void;
    mocked.renameProject.mockReturnValue(new Promise((_, r) => (reject = r)));
    const pending = useProjectStore.getState().renameProjectAction('p1', 'New');
    expect(useProjectStore.getState().projects.map((p) => p.name)).toEqual(['New', 'Other']);
    reject(new Error('no'));
    await pending;
    expect(useProjectStore.getState().projects.map((p) => p.name)).toEqual(['Old', 'Other']);
    expect(errorToasts()).toEqual(['Erreur lors du renommage']);
  });

  it('a failed fetch keeps the projects and shows its toast', async () => {
    const projects = [project('inbox', '#2955ff')];
    useProjectStore.setState({ projects });
    mocked.getProjects.mockRejectedValue(new Error('x'));
    await useProjectStore.getState().fetchProjects();
    expect(useProjectStore.getState().projects).toEqual(projects);
    expect(errorToasts()).toEqual(['Erreur lors du chargement des projets']);
  });
});

describe('clip store', () => {
  it('a failed star leaves is_starred false in the list and on the selection', async () => {
    useClipStore.setState({ clips: [clip('a'), clip('b')], selectedClip: clip('a') });
    let reject!: (e: unknown) => void;
    mocked.starClip.mockReturnValue(new Promise((_, r) => (reject = r)));
    const pending = useClipStore.getState().starClipAction('a', true);
    expect(useClipStore.getState().clips[0].is_starred).toBe(true);
    expect(useClipStore.getState().selectedClip?.is_starred).toBe(true);
    reject(new Error('no'));
    await pending;
    const state = useClipStore.getState();
    expect(state.clips.map((c) => c.is_starred)).toEqual([false, false]);
    expect(state.selectedClip?.is_starred).toBe(false);
    expect(mocked.starClip).toHaveBeenCalledWith('a', true);
    expect(errorToasts()).toEqual(["Erreur lors de l'épinglage"]);
  });

  it('a failed delete restores the clip at its place and re-selects it', async () => {
    const clips = [clip('a'), clip('b'), clip('c')];
    useClipStore.setState({ clips, selectedClip: clips[1] });
    let reject!: (e: unknown) => void;
    mocked.deleteClip.mockReturnValue(new Promise((_, r) => (reject = r)));
    const pending = useClipStore.getState().deleteClipAction('b');
    expect(useClipStore.getState().clips.map((c) => c.id)).toEqual(['a', 'c']);
    expect(useClipStore.getState().selectedClip).toBeNull();
    reject(new Error('no'));
    await pending;
    expect(useClipStore.getState().clips.map((c) => c.id)).toEqual(['a', 'b', 'c']);
    expect(useClipStore.getState().selectedClip?.id).toBe('b');
    expect(errorToasts()).toEqual(['Erreur lors de la suppression']);
  });

  it.each([
    { query: '   ', projectId: 'p1' },
    { query: '', projectId: null },
    { query: '\t \n', projectId: 'inbox' },
  ])('a blank search ($query) fetches instead of searching', async ({ query, projectId }) => {
    useClipStore.setState({ searchQuery: 'old' });
    mocked.getClips.mockResolvedValue([clip('f')]);
    await useClipStore.getState().searchClipsAction(query, projectId);
    expect(mocked.searchClips).not.toHaveBeenCalled();
    expect(mocked.getClips).toHaveBeenCalledWith(projectId);
    const state = useClipStore.getState();
    expect(state.searchQuery).toBe('');
    expect(state.clips.map((c) => c.id)).toEqual(['f']);
    expect(state.isLoading).toBe(false);
  });

  it('a non-blank search keeps the query as typed', async () => {
    mocked.searchClips.mockResolvedValue([clip('s')]);
    const pending = useClipStore.getState().searchClipsAction('  foo ', undefined);
    expect(useClipStore.getState().isLoading).toBe(true);
    await pending;
    expect(mocked.searchClips).toHaveBeenCalledWith('  foo ', null);
    expect(useClipStore.getState().searchQuery).toBe('  foo ');
    expect(useClipStore.getState().clips.map((c) => c.id)).toEqual(['s']);
    expect(useClipStore.getState().isLoading).toBe(false);
  });

  it('a failed fetch keeps the clips and the selection', async () => {
    const clips = [clip('a')];
    useClipStore.setState({ clips, selectedClip: clip('z') });
    mocked.getClips.mockRejectedValue(new Error('x'));
    await useClipStore.getState().fetchClips('p1');
    expect(useClipStore.getState().clips).toEqual(clips);
    expect(useClipStore.getState().selectedClip?.id).toBe('z');
    expect(useClipStore.getState().isLoading).toBe(false);
    expect(errorToasts()).toEqual(['Erreur lors du chargement des clips']);
  });

  it.each([
    { size: 500, added: ['new'], length: 500, last: 'c498' },
    { size: 499, added: ['new'], length: 500, last: 'c498' },
    { size: 3, added: ['new'], length: 4, last: 'c2' },
    { size: 500, added: ['n2', 'n1'], length: 500, last: 'c497' },
    { size: 2, added: ['n2', 'n1'], length: 4, last: 'c1' },
  ])('prependClips of $added on $size clips keeps $length, the new ones first', ({ size, added, length, last }) => {
    useClipStore.setState({ clips: Array.from({ length: size }, (_, i) => clip(`c${i}`)) });
    useClipStore.getState().prependClips(added.map((id) => clip(id)));
    const ids = useClipStore.getState().clips.map((c) => c.id);
    expect(ids).toHaveLength(length);
    expect(ids.slice(0, added.length)).toStrictEqual(added);
    expect(ids[ids.length - 1]).toBe(last);
  });

  it.each([
    { name: 'selection carries the id', selected: clip('ghost'), changed: true },
    { name: 'selection is another clip', selected: clip('b'), changed: false },
    { name: 'no selection', selected: null, changed: false },
  ])('patchClip of an unknown id: $name', ({ selected, changed }) => {
    const clips = [clip('a'), clip('b')];
    useClipStore.setState({ clips, selectedClip: selected });
    useClipStore.getState().patchClip('ghost', { content: 'patched', tags: ['t'] });
    const state = useClipStore.getState();
    expect(state.clips).toEqual(clips);
    if (changed) {
      expect(state.selectedClip).toEqual({ ...selected, content: 'patched', tags: ['t'] });
    } else {
      expect(state.selectedClip).toEqual(selected);
    }
  });

  it('a failed content edit puts the old content back', async () => {
    useClipStore.setState({ clips: [clip('a', { content: 'old' })], selectedClip: clip('a', { content: 'old' }) });
    mocked.updateClip.mockRejectedValue(new Error('x'));
    await useClipStore.getState().updateClipAction('a', 'new');
    expect(useClipStore.getState().clips[0].content).toBe('old');
    expect(useClipStore.getState().selectedClip?.content).toBe('old');
    expect(errorToasts()).toEqual(['Erreur lors de la modification']);
  });

  it.each([
    {
      name: 'assignment',
      run: () => useClipStore.getState().assignToProject('a', 'p9'),
      fail: () => mocked.assignClipToProject.mockRejectedValue(new Error('x')),
      field: (c: Clip) => c.project_id,
      expected: 'p9' as unknown,
      toast: "Erreur lors de l'assignation",
    },
    {
      name: 'tags',
      run: () => useClipStore.getState().updateTagsAction('a', ['x', 'y']),
      fail: () => mocked.updateClipTags.mockRejectedValue(new Error('x')),
      field: (c: Clip) => c.tags,
      expected: ['x', 'y'] as unknown,
      toast: 'Erreur lors de la mise à jour des tags',
    },
  ])('a failed $name keeps the new value', async ({ run, fail, field, expected, toast }) => {
    useClipStore.setState({ clips: [clip('a')], selectedClip: clip('a') });
    fail();
    await run();
    expect(field(useClipStore.getState().clips[0])).toEqual(expected);
    expect(field(useClipStore.getState().selectedClip!)).toEqual(expected);
    expect(errorToasts()).toEqual([toast]);
  });

  it('bulk delete removes at once, clears the selection, restores nothing', async () => {
    useClipStore.setState({ clips: [clip('a'), clip('b'), clip('c')], selectedClip: clip('c') });
    mocked.deleteClip.mockImplementation(async (id) => {
      if (id === 'a') throw new Error('x');
      return null;
    });
    await useClipStore.getState().bulkDeleteAction(['a', 'c']);
    expect(useClipStore.getState().clips.map((c) => c.id)).toEqual(['b']);
    expect(useClipStore.getState().selectedClip).toBeNull();
    expect(mocked.deleteClip).toHaveBeenCalledTimes(2);
    expect(messages()).toEqual([]);
  });

  it('bulk star and assign update list and selection without toasts', async () => {
    useClipStore.setState({ clips: [clip('a'), clip('b'), clip('c')], selectedClip: clip('b') });
    mocked.starClip.mockRejectedValue(new Error('x'));
    mocked.assignClipToProject.mockRejectedValue(new Error('x'));
    await useClipStore.getState().bulkStarAction(['a', 'b'], true);
    await useClipStore.getState().bulkAssignAction(['b', 'c'], 'p1');
    const state = useClipStore.getState();
    expect(state.clips.map((c) => [c.is_starred, c.project_id])).toEqual([
      [true, null],
      [true, 'p1'],
      [false, 'p1'],
    ]);
    expect(state.selectedClip).toMatchObject({ is_starred: true, project_id: 'p1' });
    expect(messages()).toEqual([]);
  });
});
