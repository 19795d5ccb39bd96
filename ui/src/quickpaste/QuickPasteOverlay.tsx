import { Clipboard, Maximize2, Search, X } from 'lucide-react';
import { useCallback, useDeferredValue, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { api } from '../api/api';
import type { VaultItem } from '../api/types';
import { ModalBackdrop } from '../lib/ModalFrame';
import type { PageId } from '../lib/ui';
import { useClipStore } from '../stores/clipStore';
import { readSnippets } from '../stores/snippetLists';
import { candidateClips, QUICK_PASTE_CHIPS, type QuickPasteChip } from './chips';
import { readFrecency } from './frecency';
import { chipCounter } from './fuzzySearch';
import { OverlayChipBar } from './OverlayChipBar';
import { OverlayEmpty } from './OverlayEmpty';
import { OverlayFooter } from './OverlayFooter';
import { matchActions } from './paletteActions';
import { PaletteList } from './PaletteList';
import { RehearsalContext } from './rehearsal';
import { paletteMode } from './paletteMode';
import { rowKey, shortcutRows, snippetFinder, type PaletteRow } from './paletteRows';
import { runAction } from './runAction';
import { searchRows } from './searchRows';
import { useOverlayCopy } from './useOverlayCopy';
import { useQuickPasteSearch } from './useQuickPasteSearch';

export interface QuickPasteOverlayProps {
  open: boolean;
  onClose: () => void;
  onCopied: () => void;
  onNavigate: (page: PageId) => void;
  onDismissWithoutHide: () => void;
  autoPaste?: boolean;
  onAutoPasteChange: (value: boolean) => void;
  /**
   * Closed, lays the overlay out once out of sight, never painted nor focused, then calls
   * `onRehearsed`: the first real opening finds its code, fonts and styles warm.
   */
  rehearsing?: boolean;
  onRehearsed?: () => void;
}

const placeholders = {
  search: 'Rechercher... (/ snippets, > actions)',
  shortcut: 'Snippet / generateur...',
  action: 'Action (>settings, >export, >lock...)',
};

/**
 * The palette over the window: clips, "/" snippets and generators, ">" actions. Mounted for the
 * life of the page, so its search state survives between openings; closed, it draws nothing (a
 * rehearsal lays it out, never drawn).
 */
export function QuickPasteOverlay(props: QuickPasteOverlayProps) {
  const { open, onClose, onCopied, onNavigate, onDismissWithoutHide, autoPaste = true, onAutoPasteChange } = props;
  const { rehearsing = false, onRehearsed } = props;
  const rehearsal = rehearsing && !open;
  const shown = open || rehearsal;
  const [text, setText] = useState('');
  const [chip, setChip] = useState<QuickPasteChip>('all');
  const [selected, setSelected] = useState(0);
  const [snippets, setSnippets] = useState<VaultItem[]>([]);
  const [wasOpen, setWasOpen] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const root = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const opening = useRef(false);
  const copy = useOverlayCopy(onCopied, onClose);

  // Reset while rendering the opening, so no frame shows the previous text. React runs this
  // render to its end before the reset one: it must not search for the previous text either.
  const reopening = open && !wasOpen;
  const typed = reopening ? '' : text;
  const activeChip = reopening ? 'all' : chip;
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) {
      opening.current = true;
      setText('');
      setChip('all');
      setSelected(0);
      copy.clearJustCopied();
    }
  }

  // At once, in the task that opens the overlay: the first key typed lands in the field.
  useLayoutEffect(() => {
    if (open) input.current?.focus();
  }, [open]);

  // Laid out now, in the task that mounted it, and taken down before any frame is drawn.
  useLayoutEffect(() => {
    if (!rehearsal) return;
    root.current?.getBoundingClientRect();
    onRehearsed?.();
  }, [rehearsal, onRehearsed]);

  // Asked for at each opening, so a snippet made on the vault page is offered at once (the list
  // is kept while nothing changed); an answer that arrives after the overlay has closed belongs
  // to no opening and is dropped.
  useEffect(() => {
    if (!open) return;
    let current = true;
    readSnippets(null).then(
      (items) => current && setSnippets(Array.isArray(items) ? items : []),
      () => current && setSnippets([]),
    );
    return () => {
      current = false;
    };
  }, [open]);

  const findSnippets = useMemo(() => snippetFinder(snippets), [snippets]);
  const clips = useClipStore((s) => s.clips);
  const candidates = useMemo(() => candidateClips(clips), [clips]);
  const mode = paletteMode(typed);
  const blank = typed.trim() === '';
  const search = useQuickPasteSearch(candidates, typed, activeChip, shown && mode === 'search');
  // Only the chip bar and the empty search list show counts: no index is built in the other modes.
  // Five searches a keystroke: drawn just after its echo (a blank text, which costs nothing, at once).
  const counting = shown && mode === 'search';
  const countFor = useMemo(() => chipCounter(candidates), [candidates]);
  const deferredText = useDeferredValue(typed);
  const countText = blank ? '' : deferredText;
  const counts = useMemo(
    () =>
      Object.fromEntries(QUICK_PASTE_CHIPS.map((c) => [c.value, counting ? countFor(countText, c.value) : 0])) as Record<
        QuickPasteChip,
        number
      >,
    [counting, countFor, countText],
  );

  // Read at each opening: a row just copied must not jump to the top during its last 300 ms.
  const frecency = useMemo(() => (open ? readFrecency() : new Map()), [open]);

  // Kept from one keystroke to the next while they stay the same, so the list is not drawn again.
  const clipRows = useMemo<PaletteRow[]>(
    () => searchRows(search.visibleClips, blank, frecency).map((clip) => ({ kind: 'clip', clip })),
    [search.visibleClips, blank, frecency],
  );
  const otherRows = useMemo<PaletteRow[]>(
    () =>
      mode === 'shortcut'
        ? shortcutRows(typed, findSnippets)
        : mode === 'action'
          ? matchActions(typed).map((action) => ({ kind: 'action', action }))
          : [],
    [mode, typed, findSnippets],
  );
  const rows = !shown ? [] : mode === 'search' ? clipRows : otherRows;
  const matchesOf = useMemo(() => new Map(search.fuzzyResults.map((r) => [r.item.id, r.matches])), [search.fuzzyResults]);

  // The selected row stays in view as the arrows move and the rows change. Not at the opening: the
  // first row is at the top of a new list, and scrolling to it would lay the page out once more
  // before the overlay's first frame.
  const selectedKey = rows[selected] ? rowKey(rows[selected]) : null;
  useEffect(() => {
    if (!open) return;
    if (opening.current) {
      opening.current = false;
      return;
    }
    list.current?.querySelector('[data-selected]')?.scrollIntoView?.({ block: 'nearest' });
  }, [open, selectedKey]);

  // The list's road to a row, the same function at every render: the list is drawn only when
  // its rows, the selection or the copied mark change.
  const runLatest = useRef<(row: PaletteRow) => void>(() => undefined);
  const runChosen = useCallback((row: PaletteRow) => runLatest.current(row), []);

  if (!shown) return null;

  const changeText = (value: string) => {
    setText(value);
    setSelected(0);
  };
  const chooseChip = (value: QuickPasteChip) => {
    setChip(value);
    setSelected(0);
    // A click on a chip takes the focus: give it back, so that the next keys still narrow the list.
    input.current?.focus();
  };
  const closeWithoutHide = () => {
    onDismissWithoutHide();
    onClose();
  };
  const openFullWindow = () => {
    closeWithoutHide();
    api.showMainWindow().catch(() => undefined);
  };

  const runRow = (row: PaletteRow) => {
    switch (row.kind) {
      case 'clip':
        return copy.copyClip(row.clip);
      case 'gen':
        return copy.copyGeneratedValue(row.gen.id);
      case 'snippet':
        return copy.copySnippet(row.item);
      case 'action':
        return runAction(row.action, {
          copyClip: copy.copyClip,
          closeWithoutHide,
          onNavigate,
          autoPaste,
          onAutoPasteChange,
          candidates,
        }).catch(() => undefined);
    }
  };
  runLatest.current = (row) => void runRow(row);

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const step = e.key === 'ArrowDown' ? 1 : -1;
      setSelected((i) => Math.min(Math.max(i + step, 0), Math.max(rows.length - 1, 0)));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      const row = rows[selected];
      if (row) void runRow(row);
    } else if (e.key === 'Escape') {
      // Not to the window: the shell's own Escape would leave the page the user was on. Marked
      // handled, too: the web view hands an unhandled key back to its window, which is hidden by
      // then, and would swallow the first key typed at the next opening instead.
      e.preventDefault();
      e.stopPropagation();
      onClose();
    }
  };

  return (
    <ModalBackdrop
      backdropRef={root}
      testId={rehearsal ? undefined : 'quick-paste-overlay'}
      className="items-end bg-black/45 pb-16"
      style={rehearsal ? { visibility: 'hidden' } : undefined}
      hidden={rehearsal}
      trapFocus={!rehearsal}
      onClose={onClose}
    >
      <RehearsalContext.Provider value={rehearsal}>
        <div
          role="dialog"
          aria-modal="true"
          aria-label="Quick Paste"
          className="flex max-h-[520px] w-[460px] flex-col overflow-hidden rounded-xl border border-border bg-surface"
          onKeyDown={onKeyDown}
        >
          <div className="flex items-center gap-2 border-b border-border px-3 py-2">
            <span className="flex h-5 w-5 shrink-0 items-center justify-center rounded bg-accent">
              <Clipboard size={11} className="text-white" />
            </span>
            <Search size={14} className="shrink-0 text-text-muted" />
            <input
              ref={input}
              data-testid="overlay-search-input"
              value={typed}
              onChange={(e) => changeText(e.target.value)}
              placeholder={placeholders[mode]}
              className="min-w-0 flex-1 bg-transparent text-[13px] text-text-primary outline-none placeholder:text-text-muted"
            />
            {typed !== '' && (
              <button type="button" aria-label="Effacer" onClick={() => changeText('')} className="text-text-muted hover:text-text-primary">
                <X size={13} />
              </button>
            )}
            <button
              type="button"
              title="Ouvrir Brimel"
              onClick={openFullWindow}
              className="flex items-center gap-1 rounded px-1.5 py-0.5 text-[11px] text-text-secondary hover:bg-surface-elevated"
            >
              <Maximize2 size={11} />
              Ouvrir
            </button>
          </div>
          {mode === 'search' && (
            <OverlayChipBar chip={activeChip} counts={counts} source={search.source} isSearching={search.isSearching} onChoose={chooseChip} />
          )}
          <div ref={list} className="min-h-0 flex-1 overflow-y-auto">
            {rows.length === 0 ? (
              <OverlayEmpty mode={mode} text={typed} chipIsAll={activeChip === 'all'} allCount={counts.all} onShowAll={() => chooseChip('all')} />
            ) : (
              <PaletteList rows={rows} selected={selected} justCopied={copy.justCopied} matchesOf={matchesOf} onSelect={setSelected} onRun={runChosen} />
            )}
          </div>
          <OverlayFooter actionMode={mode === 'action'} onOpenFull={openFullWindow} />
        </div>
      </RehearsalContext.Provider>
    </ModalBackdrop>
  );
}
