// The limits of the names the user gives projects and tags in the page; the native commands take
// any text, so the page holds them. Long names stored before are drawn cut with an ellipsis.
import type { Project } from '../api/types';
import { nameProblem } from './inputChecks';

export const PROJECT_NAME_MAX = 60;
export const TAG_MAX = 40;

/** Refuses a blank name, a name over the limit and the name of another project. */
export function projectNameProblem(name: string, projects: readonly Project[], renamingId?: string): string | null {
  const taken = projects.filter((p) => p.id !== renamingId).map((p) => p.name);
  return nameProblem(name, { what: 'Le nom de projet', maxLength: PROJECT_NAME_MAX, taken });
}

export function tagProblem(tag: string): string | null {
  return nameProblem(tag, { what: 'Le tag', maxLength: TAG_MAX });
}
