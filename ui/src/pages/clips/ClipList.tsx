// The history list: the clip store's clips with local filters, multi-selection, duplicate removal
// and keyboard moves of the selection. It keeps no clips of its own.
import { useMemo, useState, type KeyboardEvent } from 'react';
import { copyText } from '../../lib/ui';
import { useClipStore } from '../../stores/clipStore';
import { useProjectStore } from '../../stores/projectStore';
import { useToastStore } from '../../stores/toastStore';
import { BulkFooter, CountsFooter, DuplicateConfirm } from './ClipListFooter';
import { BulkHeader, FilterChips } from './ClipListHeader';
import { EmptyMessage, LoadingRows } from './ClipListEmpty';
import { ClipRows } from './ClipRows';
import {
  countBy,
  duplicateIds,
  filterClips,
  isFilterActive,
  NO_FILTERS,
  plural,
  topSources,
  type ClipFilters,
} from './clipListModel';
import { isTextEntry } from './textEntry';
import { useBulkSelection } from './useBulkSelection';

export function ClipList() {
  const clips = useClipStore((s) => s.clips);
  const selectedClip = useClipStore((s) => s.selectedClip);
  const isLoading = useClipStore((s) => s.isLoading);
  const searchQuery = useClipStore((s) => s.searchQuery);
  const selectClip = useClipStore((s) => s.selectClip);
  const bulkDeleteAction = useClipStore((s) => s.bulkDeleteAction);
  const bulkStarAction = useClipStore((s) => s.bulkStarAction);
  const bulkAssignAction = useClipStore((s) => s.bulkAssignAction);
  const projects = useProjectStore((s) => s.projects);
  const show = useToastStore((s) => s.show);

  const [filters, setFilters] = useState<ClipFilters>(NO_FILTERS);
  // A new search starts unfiltered; set during render so the old filters never meet the new results.
  const [filtersQuery, setFiltersQuery] = useState(searchQuery);
  if (filtersQuery !== searchQuery) {
    setFiltersQuery(searchQuery);
    setFilters(NO_FILTERS);
  }
  const bulk = useBulkSelection();
  const [confirmingDuplicates, setConfirmingDuplicates] = useState(false);

  const filtered = useMemo(() => filterClips(clips, filters), [clips, filters]);
  const copies = useMemo(() => countBy(clips, (c) => c.content), [clips]);
  const typeCounts = useMemo(() => countBy(clips, (c) => c.content_type), [clips]);
  const sources = useMemo(() => topSources(clips), [clips]);
  const duplicates = useMemo(() => duplicateIds(clips), [clips]);
  const selectedId = selectedClip?.id ?? null;
  const selectedIndex = useMemo(
    () => (selectedId === null ? -1 : filtered.findIndex((c) => c.id === selectedId)),
    [filtered, selectedId],
  );
  const filterActive = isFilterActive(filters);
  const allSelected = filtered.length > 0 && bulk.ids.size === filtered.length;

  const toggleAll = () => bulk.setIds(allSelected ? new Set() : new Set(filtered.map((c) => c.id)));

  const runBulk = async (action: (ids: string[]) => Promise<void>) => {
    await action([...bulk.ids]);
    bulk.end();
  };

  const removeDuplicates = async () => {
    setConfirmingDuplicates(false);
    const n = duplicates.length;
    await bulkDeleteAction(duplicates);
    show(`${n} ${plural(n, 'doublon')} ${plural(n, 'supprimé')}`);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (bulk.active || filtered.length === 0 || isTextEntry(e.target)) return;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const last = filtered.length - 1;
      let next = 0;
      if (selectedIndex >= 0) {
        next = e.key === 'ArrowDown' ? Math.min(selectedIndex + 1, last) : Math.max(selectedIndex - 1, 0);
      }
      selectClip(filtered[next]);
    } else if (selectedClip && (e.key === 'Enter' || (e.key === 'c' && (e.ctrlKey || e.metaKey)))) {
      e.preventDefault();
      // A write the web view refuses leaves the clipboard as it was, and says nothing.
      void copyText(selectedClip.content).then(() => show('Copie'), () => undefined);
    }
  };

  let body;
  if (isLoading && clips.length === 0) {
    body = <LoadingRows />;
  } else if (filtered.length === 0) {
    body = (
      <EmptyMessage
        searching={searchQuery !== ''}
        filterActive={filterActive}
        onClearFilters={() => setFilters({ ...filters, type: 'all', starredOnly: false })}
      />
    );
  } else {
    body = (
      <ClipRows
        clips={filtered}
        selectedId={selectedId}
        selectedIndex={selectedIndex}
        bulkMode={bulk.active}
        checked={bulk.ids}
        copies={copies}
        onSelect={selectClip}
        onToggle={bulk.toggle}
        onKeyDown={onKeyDown}
      />
    );
  }

  let footer = null;
  if (!isLoading && clips.length > 0) {
    if (bulk.active && bulk.ids.size > 0) {
      footer = (
        <BulkFooter
          selectedCount={bulk.ids.size}
          projects={projects}
          menuOpen={bulk.menuOpen}
          onToggleMenu={() => bulk.setMenuOpen(!bulk.menuOpen)}
          onDelete={() => void runBulk(bulkDeleteAction)}
          onStar={(starred) => void runBulk((ids) => bulkStarAction(ids, starred))}
          onAssign={(projectId) => void runBulk((ids) => bulkAssignAction(ids, projectId))}
        />
      );
    } else if (confirmingDuplicates && duplicates.length > 0) {
      footer = (
        <DuplicateConfirm
          count={duplicates.length}
          onConfirm={() => void removeDuplicates()}
          onCancel={() => setConfirmingDuplicates(false)}
        />
      );
    } else {
      footer = (
        <CountsFooter
          filteredCount={filtered.length}
          loadedCount={clips.length}
          filterActive={filterActive}
          duplicateCount={duplicates.length}
          onAskRemoveDuplicates={() => setConfirmingDuplicates(true)}
        />
      );
    }
  }

  return (
    <div data-testid="clip-list" className="flex h-full min-h-0 flex-col">
      {bulk.active ? (
        <BulkHeader
          allSelected={allSelected}
          selectedCount={bulk.ids.size}
          onToggleAll={toggleAll}
          onCancel={bulk.end}
        />
      ) : (
        <FilterChips
          filters={filters}
          onFilters={setFilters}
          typeCounts={typeCounts}
          sources={sources}
          onStartBulk={bulk.start}
        />
      )}
      {body}
      {footer}
    </div>
  );
}
