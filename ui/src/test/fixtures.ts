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

/** The size of the huge clip users keep: five megabytes of text. */
export const HUGE_TEXT_LENGTH = 5 * 1024 * 1024;

let huge: string | undefined;

/**
 * Five megabytes on one line, as a pasted log line or a minified file: the worst case for a
 * preview of first lines. It starts with "head" and ends with "tail", which no bounded view shows.
 */
export function hugeText(): string {
  huge ??= `head ${'lorem ipsum '.repeat(HUGE_TEXT_LENGTH / 12)}`.slice(0, HUGE_TEXT_LENGTH - 4) + 'tail';
  return huge;
}
