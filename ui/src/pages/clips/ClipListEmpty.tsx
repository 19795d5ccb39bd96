// What the history list shows instead of rows: loading placeholders and the three empty messages.
import { Clipboard, Search } from 'lucide-react';

const PLACEHOLDER_ROWS = 7;

export function LoadingRows() {
  return (
    <div className="flex flex-col gap-1 p-2" aria-busy="true">
      {Array.from({ length: PLACEHOLDER_ROWS }, (_, i) => (
        <div
          key={i}
          className="h-[68px] animate-pulse rounded-md bg-surface-elevated"
          style={{ opacity: 1 - 0.12 * i }}
        />
      ))}
    </div>
  );
}

export interface EmptyMessageProps {
  searching: boolean;
  filterActive: boolean;
  onClearFilters: () => void;
}

export function EmptyMessage({ searching, filterActive, onClearFilters }: EmptyMessageProps) {
  return (
    <div
      data-testid="clips-empty"
      className="flex flex-1 flex-col items-center justify-center gap-2 p-6 text-center text-[13px] text-text-muted"
    >
      {searching ? (
        <>
          <Search size={22} className="opacity-40" />
          <p>Aucun resultat</p>
        </>
      ) : filterActive ? (
        <>
          <p>Aucun clip pour ce filtre.</p>
          <button type="button" onClick={onClearFilters} className="text-[12px] text-accent hover:underline">
            Effacer les filtres
          </button>
        </>
      ) : (
        <>
          <Clipboard size={22} className="opacity-40" />
          <p>Aucun clip.</p>
          <p className="text-[12px]">Copiez quelque chose pour commencer.</p>
        </>
      )}
    </div>
  );
}
