// A modal that searches Notion pages and hands the chosen one to `onPick`.
import { BookOpen, Search, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { api } from '../../api/api';
import type { NotionPage } from '../../api/types';
import { useEscapeKey } from '../../lib/useEscapeKey';
import { Spinner } from './Spinner';

/** Quiet typing time before a search is sent. */
export const NOTION_SEARCH_DELAY_MS = 400;

export interface NotionPagePickerProps {
  onPick: (page: NotionPage) => void;
  onClose: () => void;
}

/** The bridge's own text (a missing key, a refused request) is not shown: the user reads one message. */
const SEARCH_ERROR = 'Erreur de recherche';

export function NotionPagePicker({ onPick, onClose }: NotionPagePickerProps) {
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<NotionPage[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const text = query.trim();
  useEscapeKey(onClose);

  useEffect(() => {
    // Each change cancels the search planned or running for the text before it.
    setLoading(false);
    if (text === '') {
      setResults([]);
      setError(null);
      return;
    }
    let current = true;
    const timer = setTimeout(async () => {
      setLoading(true);
      setError(null);
      try {
        const pages = await api.notionSearchPages(text);
        if (current) setResults(Array.isArray(pages) ? pages : []);
      } catch {
        if (current) {
          setResults([]);
          setError(SEARCH_ERROR);
        }
      }
      if (current) setLoading(false);
    }, NOTION_SEARCH_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [text]);

  const hint =
    text === '' ? 'Tapez pour rechercher dans votre workspace.' : !loading && !error && results.length === 0 ? 'Aucune page trouvee.' : null;

  // Drawn on the document's body: a fixed overlay must not depend on the panels around it.
  return createPortal(
    <div data-testid="notion-page-picker" onClick={onClose} className="fixed inset-0 z-50 flex items-center justify-center bg-black/60">
      <div
        onClick={(e) => e.stopPropagation()}
        className="w-[420px] animate-slide-in rounded-lg border border-accent-secondary/30 bg-surface p-4 shadow-2xl"
      >
        <div className="mb-3 flex items-center gap-2">
          <BookOpen size={14} className="text-accent-secondary" />
          <h2 className="text-sm font-semibold text-text-primary">Envoyer vers Notion</h2>
          <button
            type="button"
            data-testid="notion-picker-close"
            aria-label="Fermer"
            onClick={onClose}
            className="ml-auto rounded p-1 text-text-muted hover:bg-surface-elevated hover:text-text-primary"
          >
            <X size={14} />
          </button>
        </div>
        <div className="relative">
          <Search size={13} className="absolute left-2.5 top-1/2 -translate-y-1/2 text-text-muted" />
          <input
            data-testid="notion-picker-search"
            autoFocus
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            placeholder="Rechercher une page Notion..."
            className="w-full rounded-md border border-border bg-surface-elevated py-1.5 pl-8 pr-8 text-xs text-text-primary outline-none placeholder:text-text-muted focus:border-accent-secondary"
          />
          {loading && (
            <span data-testid="notion-picker-loading" className="absolute right-2.5 top-1/2 -translate-y-1/2 text-text-muted">
              <Spinner />
            </span>
          )}
        </div>
        {error !== null && <p className="mt-2 text-xs text-red-400">{error}</p>}
        {results.length > 0 && (
          <div className="mt-2 max-h-48 overflow-y-auto">
            {results.map((page) => (
              <button
                key={page.id}
                type="button"
                data-testid={`notion-result-${page.id}`}
                onClick={() => onPick(page)}
                className="flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-xs text-text-secondary hover:bg-accent-secondary/10 hover:text-text-primary"
              >
                <BookOpen size={12} className="shrink-0" />
                <span className="truncate">{String(page.title ?? '')}</span>
              </button>
            ))}
          </div>
        )}
        {hint !== null && <p className="mt-2 text-xs text-text-muted">{hint}</p>}
      </div>
    </div>,
    document.body,
  );
}
