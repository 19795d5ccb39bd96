// The frame of every modal dialog and form: a centred panel over a darkened backdrop, with its
// title and close button. A click on the backdrop closes it, unless its press began in the panel;
// the keyboard focus stays inside while it is open.
import { X } from 'lucide-react';
import { useCallback, useRef, type CSSProperties, type FormEvent, type ReactNode, type Ref } from 'react';
import { createPortal } from 'react-dom';
import { cn } from './ui';
import { useFocusTrap } from './useFocusTrap';

export interface ModalBackdropProps {
  testId?: string;
  onClose: () => void;
  /** Classes added to the backdrop's own (its colour, where the panel sits). */
  className?: string;
  style?: CSSProperties;
  /** Off while the backdrop is laid out out of sight (the quick-paste overlay's rehearsal). */
  trapFocus?: boolean;
  hidden?: boolean;
  backdropRef?: Ref<HTMLDivElement>;
  children: ReactNode;
}

/** The backdrop alone, for a dialog that draws its own panel. */
export function ModalBackdrop({ testId, onClose, className, style, trapFocus = true, hidden, backdropRef, children }: ModalBackdropProps) {
  // A press that starts in the panel (selecting a field's text) and ends on the backdrop is no
  // click on the backdrop.
  const pressedInPanel = useRef(false);
  const own = useRef<HTMLDivElement | null>(null);
  useFocusTrap(own, trapFocus);
  const setRef = useCallback(
    (node: HTMLDivElement | null) => {
      own.current = node;
      if (typeof backdropRef === 'function') backdropRef(node);
      else if (backdropRef) (backdropRef as { current: HTMLDivElement | null }).current = node;
    },
    [backdropRef],
  );
  // Drawn on the document's body: a fixed overlay must not depend on the page around it. It
  // leaves the toasts' strip at the bottom free, so that no toast lies over its controls.
  return createPortal(
    <div
      ref={setRef}
      data-testid={testId}
      tabIndex={-1}
      aria-hidden={hidden || undefined}
      onMouseDown={(e) => (pressedInPanel.current = e.target !== e.currentTarget)}
      onClick={(e) => e.target === e.currentTarget && !pressedInPanel.current && onClose()}
      className={cn('fixed inset-x-0 top-0 bottom-[var(--toast-space,0px)] z-50 flex items-center justify-center bg-black/60 outline-none', className)}
      style={style}
    >
      {children}
    </div>,
    document.body,
  );
}

export interface ModalFrameProps {
  /** On the backdrop; the close button carries it with "-close". */
  testId: string;
  title: string;
  /** Drawn before the title. */
  icon?: ReactNode;
  /** The close button's, when not the backdrop's with "-close". */
  closeTestId?: string;
  onClose: () => void;
  /** Makes the panel a form that submits with this. */
  onSubmit?: () => void;
  /** Classes added to the panel's own. */
  className?: string;
  children: ReactNode;
}

export function ModalFrame({ testId, title, icon, closeTestId, onClose, onSubmit, className, children }: ModalFrameProps) {
  const panelClass = cn(
    'flex max-h-[calc(100%_-_32px)] w-[480px] max-w-[calc(100vw-32px)] flex-col gap-4 overflow-y-auto rounded-xl border border-border bg-surface p-5 shadow-2xl',
    className,
  );
  const content = (
    <>
      <div className="flex items-center gap-2">
        {icon}
        <h3 className="min-w-0 flex-1 text-[15px] font-semibold text-text-primary">{title}</h3>
        <button
          type="button"
          aria-label="Fermer"
          data-testid={closeTestId ?? `${testId}-close`}
          onClick={onClose}
          className="text-text-muted hover:text-text-primary"
        >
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
  return (
    <ModalBackdrop testId={testId} onClose={onClose}>
      {onSubmit ? (
        <form role="dialog" aria-modal="true" aria-label={title} onSubmit={submit} className={panelClass}>
          {content}
        </form>
      ) : (
        <div role="dialog" aria-modal="true" aria-label={title} className={panelClass}>
          {content}
        </div>
      )}
    </ModalBackdrop>
  );
}
