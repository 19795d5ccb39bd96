// The Notion page picker, as a dialog over the window or as a small panel beside its button. It
// starts empty each time it is opened and hands the chosen page to `onPick`.
import { BookOpen, Search } from 'lucide-react';
import type { ReactNode } from 'react';
import type { NotionPage } from '../../api/types';
import { ModalFrame } from '../../lib/ModalFrame';
import { useEscapeKey } from '../../lib/useEscapeKey';
import { NOTION_PICKER_LOOKS } from './notionPickerLooks';
import { Spinner } from './Spinner';
import { useNotionSearch } from './useNotionSearch';

export type NotionPickerProps =
  | { variant: 'dialog'; onPick: (page: NotionPage) => void; onClose: () => void }
  | { variant: 'inline'; onPick: (page: NotionPage) => void };

function PickerDialog({ onClose, children }: { onClose: () => void; children: ReactNode }) {
  useEscapeKey(onClose);
  return (
    <ModalFrame
      testId="notion-page-picker"
      closeTestId="notion-picker-close"
      title="Envoyer vers Notion"
      icon={<BookOpen size={14} className="text-accent-secondary" />}
      onClose={onClose}
      className="w-[420px] animate-slide-in gap-3 rounded-lg border-accent-secondary/30 p-4"
    >
      <div>{children}</div>
    </ModalFrame>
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
