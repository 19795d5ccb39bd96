// The two faces of the Notion page picker: the clip detail's dialog and the small panel of a clip card.
import type { NotionSearch, NotionSearchOptions } from './useNotionSearch';

/** Quiet typing time before the dialog sends a search. */
export const NOTION_SEARCH_DELAY_MS = 400;

export type NotionPickerVariant = 'dialog' | 'inline';

interface Line {
  text: string;
  className: string;
}

export interface NotionPickerLook {
  search: NotionSearchOptions;
  placeholder: string;
  fieldTestId?: string;
  fieldClass: string;
  /** A search icon in the field, the spinner there while searching, a page icon before each result. */
  icons: boolean;
  /** A result's test id is this followed by its page's id. */
  resultTestId: string;
  listClass: string;
  resultClass: string;
  lineTag: 'p' | 'div';
  /** The lines above and below the results, and whether the results are listed. */
  lines: (search: NotionSearch) => { above: Line | null; listed: boolean; below: Line | null };
}

export const NOTION_PICKER_LOOKS: Record<NotionPickerVariant, NotionPickerLook> = {
  dialog: {
    search: { delayMs: NOTION_SEARCH_DELAY_MS, trim: true },
    placeholder: 'Rechercher une page Notion...',
    fieldTestId: 'notion-picker-search',
    fieldClass:
      'w-full rounded-md border border-border bg-surface-elevated py-1.5 pl-8 pr-8 text-xs text-text-primary outline-none placeholder:text-text-muted focus:border-accent-secondary',
    icons: true,
    resultTestId: 'notion-result-',
    listClass: 'mt-2 max-h-48 overflow-y-auto',
    resultClass:
      'flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-xs text-text-secondary hover:bg-accent-secondary/10 hover:text-text-primary',
    lineTag: 'p',
    lines: ({ text, loading, error, results }) => {
      const hint =
        text === '' ? 'Tapez pour rechercher dans votre workspace.' : !loading && !error && results.length === 0 ? 'Aucune page trouvee.' : null;
      return {
        above: error === null ? null : { text: error, className: 'mt-2 text-xs text-red-400' },
        listed: results.length > 0,
        below: hint === null ? null : { text: hint, className: 'mt-2 text-xs text-text-muted' },
      };
    },
  },
  // Searches every change at once; a failed search reads as no page found.
  inline: {
    search: { delayMs: 0, trim: false },
    placeholder: 'Chercher page Notion...',
    fieldClass:
      'w-full rounded border border-border bg-background px-2 py-1 text-xs text-text-primary outline-none placeholder:text-text-muted focus:border-accent-secondary',
    icons: false,
    resultTestId: 'notion-page-',
    listClass: 'mt-1.5 max-h-40 overflow-y-auto',
    resultClass:
      'block w-full truncate rounded px-2 py-1 text-left text-xs text-text-secondary hover:bg-accent-secondary/10 hover:text-text-primary',
    lineTag: 'div',
    lines: ({ text, loading, results }) => ({
      above: loading ? { text: 'Recherche...', className: 'mt-1.5 animate-pulse px-1 text-xs text-text-muted' } : null,
      listed: !loading && results.length > 0,
      below: !loading && results.length === 0 && text !== '' ? { text: 'Aucune page trouvee', className: 'mt-1.5 px-1 text-xs text-text-muted' } : null,
    }),
  },
};
