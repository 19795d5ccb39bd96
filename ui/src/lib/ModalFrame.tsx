// The frame of every modal dialog and form: a centred panel over a darkened backdrop, with its
// title and close button. A click on the backdrop closes it, unless its press began in the panel.
import { X } from 'lucide-react';
import { useRef, type FormEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { cn } from './ui';

export interface ModalFrameProps {
  /** On the backdrop; the close button carries it with "-close". */
  testId: string;
  title: string;
  onClose: () => void;
  /** Makes the panel a form that submits with this. */
  onSubmit?: () => void;
  /** Classes added to the panel's own. */
  className?: string;
  children: ReactNode;
}

export function ModalFrame({ testId, title, onClose, onSubmit, className, children }: ModalFrameProps) {
  // A press that starts in the panel (selecting a field's text) and ends on the backdrop is no
  // click on the backdrop.
  const pressedInPanel = useRef(false);
  const panelClass = cn(
    'flex max-h-[90vh] w-[480px] max-w-[calc(100vw-32px)] flex-col gap-4 overflow-y-auto rounded-xl border border-border bg-surface p-5 shadow-2xl',
    className,
  );
  const content = (
    <>
      <div className="flex items-center justify-between">
        <h3 className="text-[15px] font-semibold text-text-primary">{title}</h3>
        <button type="button" aria-label="Fermer" data-testid={`${testId}-close`} onClick={onClose} className="text-text-muted hover:text-text-primary">
          <X size={16} />
        </button>
      </div>
      {children}
    </>
  );
  const submit = (e: FormEvent) => {
    e.preventDefault();
    onSubmit?.();
  };
  // Drawn on the document's body: a fixed overlay must not depend on the page around it.
  return createPortal(
    <div
      data-testid={testId}
      onMouseDown={(e) => (pressedInPanel.current = e.target !== e.currentTarget)}
      onClick={(e) => e.target === e.currentTarget && !pressedInPanel.current && onClose()}
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/60"
    >
      {onSubmit ? (
        <form role="dialog" aria-label={title} onSubmit={submit} className={panelClass}>
          {content}
        </form>
      ) : (
        <div role="dialog" aria-label={title} className={panelClass}>
          {content}
        </div>
      )}
    </div>,
    document.body,
  );
}
