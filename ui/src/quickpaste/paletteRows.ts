// The rows of each mode, as one list the keyboard walks.
import type { Clip, VaultItem } from '../api/types';
import { GENERATORS, type Generator } from './generators';
import type { PaletteAction } from './paletteActions';

export type PaletteRow =
  | { kind: 'clip'; clip: Clip }
  | { kind: 'gen'; gen: Generator }
  | { kind: 'snippet'; item: VaultItem }
  | { kind: 'action'; action: PaletteAction };

/** Most snippet rows of the "/" mode: a vault of thousands is narrowed by typing, not scrolled. */
export const SNIPPET_ROW_LIMIT = 30;

/** The snippets of the "/" mode for the text after the "/", lower-cased. */
export type SnippetFinder = (rest: string) => VaultItem[];

/**
 * Finds snippets whose shortcut begins with the rest or whose title contains it, in their order,
 * stopping at `SNIPPET_ROW_LIMIT`. Titles are lower-cased once per list, at the first search.
 */
export function snippetFinder(snippets: readonly VaultItem[]): SnippetFinder {
  let titles: string[] | undefined;
  return (rest) => {
    titles ??= snippets.map((s) => s.title.toLowerCase());
    const found: VaultItem[] = [];
    for (let i = 0; i < snippets.length && found.length < SNIPPET_ROW_LIMIT; i++) {
      const { shortcut } = snippets[i];
      if ((shortcut != null && shortcut !== '' && shortcut.startsWith(rest)) || titles[i].includes(rest)) found.push(snippets[i]);
    }
    return found;
  };
}

/** "/" mode: generators whose id starts with the rest, then the snippets `find` gives for it. */
export function shortcutRows(text: string, find: SnippetFinder): PaletteRow[] {
  const rest = text.slice(1).toLowerCase();
  const gens = GENERATORS.filter((g) => g.id.startsWith(rest));
  return [...gens.map((gen) => ({ kind: 'gen' as const, gen })), ...find(rest).map((item) => ({ kind: 'snippet' as const, item }))];
}

/** The key `justCopied` takes for a row. */
export function rowKey(row: PaletteRow): string {
  switch (row.kind) {
    case 'clip':
      return row.clip.id;
    case 'gen':
      return `gen-${row.gen.id}`;
    case 'snippet':
      return String(row.item.id);
    case 'action':
      return `action-${row.action.id}`;
  }
}

/** The row's stable test id: clips and actions by their id, the other rows by their position. */
export function rowTestId(row: PaletteRow, position: number): string {
  if (row.kind === 'clip') return `overlay-clip-${row.clip.id}`;
  if (row.kind === 'action') return `overlay-action-${row.action.id}`;
  return `quick-paste-row-${position}`;
}
