// The rows of each mode, as one list the keyboard walks.
import type { Clip, VaultItem } from '../api/types';
import { GENERATORS, type Generator } from './generators';
import type { PaletteAction } from './paletteActions';

export type PaletteRow =
  | { kind: 'clip'; clip: Clip }
  | { kind: 'gen'; gen: Generator }
  | { kind: 'snippet'; item: VaultItem }
  | { kind: 'action'; action: PaletteAction };

/** "/" mode: generators whose id starts with the rest, then snippets by shortcut or title. */
export function shortcutRows(text: string, snippets: readonly VaultItem[]): PaletteRow[] {
  const rest = text.slice(1).toLowerCase();
  const gens = GENERATORS.filter((g) => g.id.startsWith(rest));
  const items = snippets.filter(
    (s) => (s.shortcut != null && s.shortcut !== '' && s.shortcut.startsWith(rest)) || s.title.toLowerCase().includes(rest),
  );
  return [...gens.map((gen) => ({ kind: 'gen' as const, gen })), ...items.map((item) => ({ kind: 'snippet' as const, item }))];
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
