// The top of the pinned column: the count with its reset, the search field and the type chips.
import { Pin, X } from 'lucide-react';
import type { RefObject } from 'react';
import { SearchField } from '../../lib/SearchField';
import { TypeChips } from './ClipListHeader';

export interface PinnedHeaderProps {
  shownCount: number;
  /** A search text or a type narrows the list: the header offers "Reset". */
  narrowed: boolean;
  search: string;
  onSearch: (text: string) => void;
  searchRef: RefObject<HTMLInputElement>;
  type: string;
  onType: (type: string) => void;
  counts: ReadonlyMap<string, number>;
}

export function PinnedHeader({ shownCount, narrowed, search, onSearch, searchRef, type, onType, counts }: PinnedHeaderProps) {
  return (
    <div className="flex flex-col gap-2 border-b border-border p-2">
      <div className="flex items-center gap-1.5 px-1 text-[12px] text-text-secondary">
        <Pin size={13} className="fill-amber-400 text-amber-400" />
        <span className="tabular-nums">
          {shownCount} epingle{shownCount === 1 ? '' : 's'}
        </span>
        {narrowed && (
          <button
            type="button"
            onClick={() => {
              onSearch('');
              onType('all');
            }}
            className="ml-auto flex items-center gap-1 text-[11px] text-text-muted hover:text-red-400"
          >
            <X size={11} />
            Reset
          </button>
        )}
      </div>
      <SearchField
        inputRef={searchRef}
        testId="pinned-search"
        value={search}
        placeholder="Rechercher... (/ pour focus)"
        onChange={onSearch}
        onClear={() => onSearch('')}
      />
      <div role="toolbar" aria-label="Types" className="flex flex-wrap items-center gap-1">
        <TypeChips type={type} counts={counts} onType={onType} />
      </div>
    </div>
  );
}
