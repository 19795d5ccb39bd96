// Records for tests: every field present, overridable.
import type { Clip, Project } from '../api/types';

export function makeClip(id: string, over: Partial<Clip> = {}): Clip {
  return {
    id,
    content: `content ${id}`,
    content_type: 'text',
    project_id: null,
    source_app: null,
    source_url: null,
    tags: [],
    is_starred: false,
    created_at: 0,
    is_secret: false,
    expires_at: null,
    summary: null,
    ...over,
  };
}

export function makeProject(id: string, over: Partial<Project> = {}): Project {
  return { id, name: `name ${id}`, color: '#2955ff', created_at: 0, updated_at: 0, ...over };
}
