// The bar above the history list: filter chips, or the multi-selection controls in bulk mode.
import { CheckSquare, Square, Star, X } from 'lucide-react';
import { cn, typeFilterOptions } from '../../lib/ui';
import { ListButton, type ListButtonProps } from './ListButton';
import { isFilterActive, NO_FILTERS, plural, type ClipFilters, type SourceCount } from './clipListModel';

function Chip({
  active = false,
  activeClass = 'bg-accent/20 text-accent',
  ...button
}: ListButtonProps & { active?: boolean; activeClass?: string }) {
  const look = active ? activeClass : 'bg-surface-elevated text-text-secondary hover:text-text-primary';
  return <ListButton {...button} className={cn('rounded-full px-2 py-0.5 transition-colors', look)} />;
}

function Count({ n }: { n: number }) {
  return <span className="text-[10px] tabular-nums opacity-70">{n}</span>;
}

export interface TypeChipsProps {
  /** The current type, or "all". */
  type: string;
  counts: ReadonlyMap<string, number>;
  onType: (type: string) => void;
}

/** One chip per type in the table's order: "all" always, any other only while it counts clips. */
export function TypeChips({ type, counts, onType }: TypeChipsProps) {
  const types = typeFilterOptions.filter((o) => o.value === 'all' || (counts.get(o.value) ?? 0) > 0);
  return types.map((o) => (
    <Chip key={o.value} active={type === o.value} onClick={() => onType(o.value)}>
      {o.label}
      {o.value !== 'all' && <Count n={counts.get(o.value) ?? 0} />}
    </Chip>
  ));
}

export interface FilterChipsProps {
  filters: ClipFilters;
  onFilters: (f: ClipFilters) => void;
  typeCounts: ReadonlyMap<string, number>;
  sources: readonly SourceCount[];
  onStartBulk: () => void;
}

export function FilterChips({ filters, onFilters, typeCounts, sources, onStartBulk }: FilterChipsProps) {
  const set = (change: Partial<ClipFilters>) => onFilters({ ...filters, ...change });
  return (
    <div role="toolbar" aria-label="Filtres" className="flex flex-wrap items-center gap-1 border-b border-border px-2 py-2">
      <TypeChips type={filters.type} counts={typeCounts} onType={(type) => set({ type })} />
      {sources.map((s) => (
        <Chip
          key={s.name}
          active={filters.source === s.name}
          activeClass="bg-accent-secondary/15 text-accent-secondary"
          title={`Filtrer par ${s.name}`}
          onClick={() => set({ source: filters.source === s.name ? null : s.name })}
        >
          <span className="max-w-[80px] truncate">{s.name}</span>
          <Count n={s.count} />
        </Chip>
      ))}
      <Chip active={filters.starredOnly} onClick={() => set({ starredOnly: !filters.starredOnly })}>
        <Star size={11} className={cn(filters.starredOnly && 'fill-current')} />
        Epingles
      </Chip>
      {isFilterActive(filters) && (
        <Chip title="Effacer les filtres" onClick={() => onFilters(NO_FILTERS)}>
          <X size={11} />
          Reset
        </Chip>
      )}
      <span className="ml-auto">
        <Chip title="Sélection multiple" onClick={onStartBulk}>
          <CheckSquare size={11} />
          Sélection
        </Chip>
      </span>
    </div>
  );
}

export interface BulkHeaderProps {
  allSelected: boolean;
  selectedCount: number;
  onToggleAll: () => void;
  onCancel: () => void;
}

export function BulkHeader({ allSelected, selectedCount, onToggleAll, onCancel }: BulkHeaderProps) {
  return (
    <div role="toolbar" aria-label="Sélection multiple" className="flex items-center gap-2 border-b border-border px-2 py-2 text-[11px]">
      <Chip
        active={allSelected}
        title={allSelected ? 'Tout désélectionner' : 'Tout sélectionner'}
        onClick={onToggleAll}
      >
        {allSelected ? <CheckSquare size={11} /> : <Square size={11} />}
        {allSelected ? 'Tout désélec.' : 'Tout sélec.'}
      </Chip>
      <span className="tabular-nums text-text-secondary">
        {selectedCount} {plural(selectedCount, 'sélectionné')}
      </span>
      <span className="ml-auto">
        <Chip onClick={onCancel}>
          <X size={11} />
          Annuler
        </Chip>
      </span>
    </div>
  );
}
