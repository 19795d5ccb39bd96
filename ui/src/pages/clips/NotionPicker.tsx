// The inline Notion page picker of a clip card. It starts empty each time it is opened.
import { useEffect, useRef, useState } from 'react';
import { api } from '../../api/api';
import type { NotionPage } from '../../api/types';

export interface NotionPickerProps {
  onChoose: (page: NotionPage) => void;
}

export function NotionPicker({ onChoose }: NotionPickerProps) {
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<NotionPage[]>([]);
  const [searching, setSearching] = useState(false);
  // Every change is searched at once; only the answer to the latest text is kept.
  const latest = useRef(0);
  useEffect(() => () => void (latest.current += 1), []);

  const search = async (text: string) => {
    setQuery(text);
    const mine = ++latest.current;
    if (text === '') {
      setResults([]);
      setSearching(false);
      return;
    }
    setSearching(true);
    let pages: NotionPage[];
    try {
      const answer = await api.notionSearchPages(text);
      pages = Array.isArray(answer) ? answer : [];
    } catch {
      pages = [];
    }
    if (mine !== latest.current) return;
    setResults(pages);
    setSearching(false);
  };

  return (
    <div
      data-testid="notion-picker"
      onClick={(e) => e.stopPropagation()}
      className="w-64 animate-slide-in rounded-md border border-accent-secondary/30 bg-surface-elevated p-2 shadow-xl"
    >
      <input
        autoFocus
        value={query}
        onChange={(e) => void search(e.target.value)}
        placeholder="Chercher page Notion..."
        className="w-full rounded border border-border bg-background px-2 py-1 text-xs text-text-primary outline-none placeholder:text-text-muted focus:border-accent-secondary"
      />
      {searching ? (
        <div className="mt-1.5 animate-pulse px-1 text-xs text-text-muted">Recherche...</div>
      ) : results.length > 0 ? (
        <div className="mt-1.5 max-h-40 overflow-y-auto">
          {results.map((page) => (
            <button
              key={page.id}
              type="button"
              data-testid={`notion-page-${page.id}`}
              onClick={() => onChoose(page)}
              className="block w-full truncate rounded px-2 py-1 text-left text-xs text-text-secondary hover:bg-accent-secondary/10 hover:text-text-primary"
            >
              {page.title}
            </button>
          ))}
        </div>
      ) : query !== '' ? (
        <div className="mt-1.5 px-1 text-xs text-text-muted">Aucune page trouvee</div>
      ) : null}
    </div>
  );
}
