// The rules of snippets that the tab, its cards and its editor share.
import { contentTypeColor, fallbackContentTypeStyle } from '../../lib/ui';

/** Where a snippet goes when nothing else is chosen; the native side always lists it. */
export const DEFAULT_FOLDER = 'General';

/** The types the editor offers, in its order. */
export const SNIPPET_TYPES = ['text', 'code', 'email', 'url'] as const;

/** Badge class of a snippet type: the clip colours for the offered types, plain text's for any other. */
export function snippetBadgeColor(type: string): string {
  return (SNIPPET_TYPES as readonly string[]).includes(type) ? contentTypeColor(type) : fallbackContentTypeStyle.color;
}

/** What a shortcut may hold: ASCII letters of either case, digits, "-" and "_". */
export function cleanShortcut(typed: string): string {
  return typed.replace(/[^A-Za-z0-9_-]/g, '');
}

export function snippetCountText(n: number): string {
  return `${n} snippet${n === 1 ? '' : 's'}`;
}
