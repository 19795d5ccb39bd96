// The search behind the Notion page picker: each new text cancels the search planned or running
// for the text before it, so only the answer to the latest text is kept.
import { useEffect, useState } from 'react';
import { api } from '../../api/api';
import type { NotionPage } from '../../api/types';

/** The bridge's own text (a missing key, a refused request) is not shown: the user reads one message. */
export const NOTION_SEARCH_ERROR = 'Erreur de recherche';

export interface NotionSearchOptions {
  /** Quiet typing time before a search is sent; 0 sends every change at once. */
  delayMs: number;
  /** Whether the spaces around the typed text are left out of the search. */
  trim: boolean;
}

export interface NotionSearch {
  query: string;
  setQuery: (query: string) => void;
  /** What is searched: the query, trimmed when the options say so. */
  text: string;
  results: NotionPage[];
  loading: boolean;
  error: string | null;
}

export function useNotionSearch({ delayMs, trim }: NotionSearchOptions): NotionSearch {
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<NotionPage[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const text = trim ? query.trim() : query;

  useEffect(() => {
    setLoading(false);
    if (text === '') {
      setResults([]);
      setError(null);
      return;
    }
    let current = true;
    const search = async () => {
      setLoading(true);
      setError(null);
      try {
        const pages = await api.notionSearchPages(text);
        if (current) setResults(Array.isArray(pages) ? pages : []);
      } catch {
        if (current) {
          setResults([]);
          setError(NOTION_SEARCH_ERROR);
        }
      }
      if (current) setLoading(false);
    };
    // Without a delay the search starts here, not on a timer, so "searching" shows with the change itself.
    let timer: ReturnType<typeof setTimeout> | undefined;
    if (delayMs === 0) void search();
    else timer = setTimeout(() => void search(), delayMs);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [text, delayMs]);

  return { query, setQuery, text, results, loading, error };
}
