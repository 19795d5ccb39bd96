// The Notion page picker, as a dialog over the window or as a small panel beside its button. It
// starts empty each time it is opened and hands the chosen page to `onPick`.
import { BookOpen, Search, X } from 'lucide-react';
import type { ReactNode } from 'react';
import { createPortal } from 'react-dom';
import type { NotionPage } from '../../api/types';
import { useEscapeKey } from '../../lib/useEscapeKey';
import { NOTION_PICKER_LOOKS } from './notionPickerLooks';
import { Spinner } from './Spinner';
import { useNotionSearch } from './useNotionSearch';

export type NotionPickerProps =
  | { variant: 'dialog'; onPick: (page: NotionPage) => void; onClose: () => void }
  | { variant: 'inline'; onPick: (page: NotionPage) => void };

function PickerDialog({ onClose, children }: { onClose: () => void; children: ReactNode }) {
  useEscapeKey(onClose);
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
        {children}
      </div>
    </div>,
    document.body,
  );
}

export function NotionPicker(props: NotionPickerProps) {
  const look = NOTION_PICKER_LOOKS[props.variant];
  const search = useNotionSearch(look.search);
  const { above, listed, below } = look.lines(search);
  const Line = look.lineTag;

  const field = (
    <input
      data-testid={look.fieldTestId}
      autoFocus
      value={search.query}
      onChange={(e) => search.setQuery(e.target.value)}
      placeholder={look.placeholder}
      className={look.fieldClass}
    />
  );
  const body = (
    <>
      {look.icons ? (
        <div className="relative">
          <Search size={13} className="absolute left-2.5 top-1/2 -translate-y-1/2 text-text-muted" />
          {field}
          {search.loading && (
            <span data-testid="notion-picker-loading" className="absolute right-2.5 top-1/2 -translate-y-1/2 text-text-muted">
              <Spinner />
            </span>
          )}
        </div>
      ) : (
        field
      )}
      {above && <Line className={above.className}>{above.text}</Line>}
      {listed && (
        <div className={look.listClass}>
          {search.results.map((page) => (
            <button
              key={page.id}
              type="button"
              data-testid={`${look.resultTestId}${page.id}`}
              onClick={() => props.onPick(page)}
              className={look.resultClass}
            >
              {look.icons ? (
                <>
                  <BookOpen size={12} className="shrink-0" />
                  <span className="truncate">{String(page.title ?? '')}</span>
                </>
              ) : (
                page.title
              )}
            </button>
          ))}
        </div>
      )}
      {below && <Line className={below.className}>{below.text}</Line>}
    </>
  );

  if (props.variant === 'dialog') return <PickerDialog onClose={props.onClose}>{body}</PickerDialog>;
  return (
    <div
      data-testid="notion-picker"
      onClick={(e) => e.stopPropagation()}
      className="w-64 animate-slide-in rounded-md border border-accent-secondary/30 bg-surface-elevated p-2 shadow-xl"
    >
      {body}
    </div>
  );
}
