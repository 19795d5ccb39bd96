import { ChevronRight, HelpCircle, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { SearchField } from '../lib/SearchField';
import { pageTitles, type PageId } from '../lib/ui';
import { useClipStore } from '../stores/clipStore';
import { useProjectStore } from '../stores/projectStore';
import { pageTips } from './pageTips';

export interface TopBarProps {
  currentPage: PageId;
}

export function TopBar({ currentPage }: TopBarProps) {
  const [query, setQuery] = useState('');
  const [helpOpen, setHelpOpen] = useState(false);
  const search = useRef<HTMLInputElement>(null);
  const popover = useRef<HTMLDivElement>(null);
  const helpButton = useRef<HTMLButtonElement>(null);
  const selectedProjectId = useProjectStore((s) => s.selectedProjectId);
  const { fetchClips, searchClipsAction } = useClipStore();

  // Leaving a page forgets what was typed; the clip list keeps what it shows.
  useEffect(() => setQuery(''), [currentPage]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'k' && (e.ctrlKey || e.metaKey)) {
        e.preventDefault();
        search.current?.focus();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  useEffect(() => {
    if (!helpOpen) return;
    const onDown = (e: MouseEvent) => {
      const target = e.target as Node;
      if (!popover.current?.contains(target) && !helpButton.current?.contains(target)) setHelpOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [helpOpen]);

  const runSearch = (text: string) => {
    setQuery(text);
    if (text.trim() !== '') void searchClipsAction(text, selectedProjectId);
    else void fetchClips(selectedProjectId);
  };

  const clear = () => {
    setQuery('');
    void fetchClips(selectedProjectId);
  };

  const tips = pageTips[currentPage];
  return (
    <header className="relative flex h-12 shrink-0 items-center gap-4 border-b border-border px-4">
      <h1 className="w-28 shrink-0 truncate text-[14px] font-semibold text-text-primary">{pageTitles[currentPage]}</h1>
      <div className="flex-1">
        {currentPage === 'clips' && (
          <SearchField
            inputRef={search}
            testId="topbar-search"
            value={query}
            placeholder="Rechercher... (Ctrl+K)"
            onChange={runSearch}
            onClear={clear}
            className="max-w-md"
          />
        )}
      </div>
      <button
        ref={helpButton}
        type="button"
        title="Aide et tips"
        onClick={() => setHelpOpen((open) => !open)}
        className="text-text-muted hover:text-text-primary"
      >
        <HelpCircle size={16} />
      </button>
      {helpOpen && (
        <div
          ref={popover}
          role="dialog"
          aria-label={tips.title}
          className="absolute right-4 top-11 z-40 w-80 animate-slide-in rounded-lg border border-border bg-surface-elevated p-3 shadow-xl"
        >
          <div className="mb-2 flex items-center justify-between">
            <span className="text-[13px] font-semibold text-text-primary">{tips.title}</span>
            <button type="button" title="Fermer" onClick={() => setHelpOpen(false)} className="text-text-muted hover:text-text-primary">
              <X size={13} />
            </button>
          </div>
          <ul className="flex flex-col gap-1.5">
            {tips.tips.map((tip) => (
              <li key={tip} className="flex gap-1.5 text-[12px] text-text-secondary">
                <ChevronRight size={12} className="mt-0.5 shrink-0 text-accent" />
                <span>{tip}</span>
              </li>
            ))}
          </ul>
        </div>
      )}
    </header>
  );
}
