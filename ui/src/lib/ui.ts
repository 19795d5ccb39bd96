// Constants and small helpers shared by the pages of the main window.
import { clsx, type ClassValue } from 'clsx';
import { formatDistance } from 'date-fns';
import { twMerge } from 'tailwind-merge';

export interface ContentTypeStyle {
  /** Badge background class. */
  color: string;
  /** Left border class of a clip card. */
  border: string;
  /** Hex colour for charts. */
  tailwind: string;
}

export const contentTypeStyles: Record<string, ContentTypeStyle> = {
  url: { color: 'bg-cyan-500', border: 'border-l-cyan-500', tailwind: '#06b6d4' },
  email: { color: 'bg-emerald-500', border: 'border-l-emerald-500', tailwind: '#10b981' },
  code: { color: 'bg-amber-500', border: 'border-l-amber-500', tailwind: '#f59e0b' },
  json: { color: 'bg-accent', border: 'border-l-accent', tailwind: '#2955ff' },
  text: { color: 'bg-indigo-500', border: 'border-l-indigo-500', tailwind: '#6366f1' },
  credential: { color: 'bg-red-500', border: 'border-l-red-500', tailwind: '#ef4444' },
  secret: { color: 'bg-red-600', border: 'border-l-red-600', tailwind: '#dc2626' },
  image: { color: 'bg-sky-500', border: 'border-l-sky-500', tailwind: '#0ea5e9' },
};

/** Style used for a content type the table does not know. */
export const fallbackContentTypeStyle: ContentTypeStyle = contentTypeStyles.text;

export const contentTypeColors: Record<string, string> = Object.fromEntries(
  Object.entries(contentTypeStyles).map(([type, style]) => [type, style.color]),
);

export const contentTypeBorders: Record<string, string> = Object.fromEntries(
  Object.entries(contentTypeStyles).map(([type, style]) => [type, style.border]),
);

function ownEntry<T>(table: Record<string, T>, key: string): T | undefined {
  return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
}

/** Style of a content type, falling back to the style of plain text. */
export function contentTypeStyle(type: string | null | undefined): ContentTypeStyle {
  return (type != null && ownEntry(contentTypeStyles, type)) || fallbackContentTypeStyle;
}

/** Badge class of a content type, falling back to the plain-text badge. */
export function contentTypeColor(type: string | null | undefined): string {
  return contentTypeStyle(type).color;
}

/** Left border class of a content type, falling back to the plain-text border. */
export function contentTypeBorder(type: string | null | undefined): string {
  return contentTypeStyle(type).border;
}

export interface TypeFilterOption {
  value: string;
  label: string;
}

export const typeFilterOptions: readonly TypeFilterOption[] = [
  { value: 'all', label: 'Tout' },
  { value: 'text', label: 'Texte' },
  { value: 'url', label: 'URL' },
  { value: 'code', label: 'Code' },
  { value: 'image', label: 'Images' },
  { value: 'json', label: 'JSON' },
  { value: 'email', label: 'Email' },
  { value: 'secret', label: 'Secret' },
];

export const projectPalette: readonly string[] = [
  '#2955ff',
  '#00d4ff',
  '#ec4899',
  '#ef4444',
  '#f59e0b',
  '#10b981',
  '#06b6d4',
  '#3b82f6',
  '#f97316',
  '#84cc16',
];

export type PageId = 'clips' | 'pinned' | 'vault' | 'stats' | 'automations' | 'projects' | 'settings';

export const pageTitles: Record<PageId, string> = {
  clips: 'Historique',
  pinned: 'Epingles',
  vault: 'Coffre',
  stats: 'Statistiques',
  automations: 'Automations',
  projects: 'Projets',
  settings: 'Parametres',
};

/** Number of clips fetched into the clip store, and the length it trims its list to. */
export const CLIP_STORE_LIMIT = 500;

/**
 * Joins class names, skipping falsy parts, and lets a later utility class
 * replace a conflicting earlier one. The theme colours (text-text-primary,
 * bg-surface-elevated, border-border, …) are plain colour names, which the
 * merger already treats as colours of their utility.
 */
export function cn(...parts: ClassValue[]): string {
  return twMerge(clsx(parts));
}

/** Distance between `ms` (milliseconds since the epoch) and now, in English, e.g. "5 minutes ago". */
export function timeAgo(ms: number): string {
  return formatDistance(ms, Date.now(), { addSuffix: true });
}

/** The text itself when it has at most `n` code units, else its first `n` followed by "…". */
export function truncateText(text: string, n: number): string {
  return text.length <= n ? text : `${text.slice(0, n)}\u2026`;
}

/** The first `n` lines of the text (split on line feeds). */
export function firstLines(text: string, n: number): string {
  // Walks to the n-th line feed: splitting a text of megabytes to keep three lines costs more
  // than drawing them.
  if (n <= 0) return '';
  let end = -1;
  for (let line = 0; line < n; line++) {
    end = text.indexOf('\n', end + 1);
    if (end === -1) return text;
  }
  return text.slice(0, end);
}

/**
 * The most characters of a clip or snippet text that the page hands to the layout (or to the
 * highlighter and the fuzzy search): beyond it the view shows the start of the text. Copying,
 * pasting and editing always take the whole text.
 */
export const TEXT_DISPLAY_LIMIT = 10_000;

/** The start of a text as the page shows it: at most `TEXT_DISPLAY_LIMIT` characters, then "…". */
export function displayText(text: string): string {
  return truncateText(text, TEXT_DISPLAY_LIMIT);
}

/** The first `n` lines of the shown start of a text. */
export function displayLines(text: string, n: number): string {
  return firstLines(displayText(text), n);
}

/** Writes the text to the clipboard; rejects when the write is refused. */
export async function copyText(text: string): Promise<void> {
  await navigator.clipboard.writeText(text);
}
