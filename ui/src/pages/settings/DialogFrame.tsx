// What both data dialogs share: a centred panel over a darkened backdrop with its header and close
// button, the red error box, the fields' look and the action button with its busy label.
import { X, type LucideIcon } from 'lucide-react';
import { useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { fieldClass as formFieldClass } from '../../lib/formStyles';
import { ErrorBox } from '../../lib/ModalForm';
import { cn } from '../../lib/ui';

export interface DialogFrameProps {
  testId: string;
  title: string;
  onClose: () => void;
  children: ReactNode;
}

export function DialogFrame({ testId, title, onClose, children }: DialogFrameProps) {
  // A press that starts in the panel (selecting a field's text) and ends on the backdrop is no
  // click on the backdrop.
  const pressedBackdrop = useRef(false);
  // Drawn on the document's body: a fixed overlay must not depend on the page around it.
  return createPortal(
    <div
      data-testid={testId}
      onMouseDown={(e) => (pressedBackdrop.current = e.target === e.currentTarget)}
      onClick={(e) => e.target === e.currentTarget && pressedBackdrop.current && onClose()}
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/60"
    >
      <div
        role="dialog"
        aria-label={title}
        className="flex max-h-[90vh] w-[520px] max-w-[calc(100vw-32px)] animate-slide-in flex-col gap-4 overflow-y-auto rounded-xl border border-border bg-surface p-5 shadow-2xl"
      >
        <div className="flex items-center justify-between">
          <h3 className="text-[15px] font-semibold text-text-primary">{title}</h3>
          <button type="button" aria-label="Fermer" data-testid={`${testId}-close`} onClick={onClose} className="text-text-muted hover:text-text-primary">
            <X size={16} />
          </button>
        </div>
        {children}
      </div>
    </div>,
    document.body,
  );
}

/** Text that must not break across lines, such as a reference with a hyphen in it. */
export function NoBreak({ children }: { children: ReactNode }) {
  return <span className="whitespace-nowrap">{children}</span>;
}

/** A name or value set as code inside a line of text. */
export function Code({ children }: { children: ReactNode }) {
  return <code className="rounded bg-surface-elevated px-1 py-px font-mono text-[11px] text-accent-secondary">{children}</code>;
}

export function DialogNote({ children }: { children: ReactNode }) {
  return <p className="text-[12px] leading-5 text-text-muted">{children}</p>;
}

export function DialogError({ testId, text }: { testId: string; text: string | null }) {
  return <ErrorBox testId={testId} text={text} />;
}

export const labelClass = 'text-[11px] font-medium text-text-secondary';

export const fieldClass = cn(formFieldClass, 'px-3 py-2');

export interface ActionButtonProps {
  testId: string;
  icon: LucideIcon;
  label: string;
  busyLabel: string;
  busy: boolean;
  onClick: () => void;
  className?: string;
}

export function ActionButton({ testId, icon: Icon, label, busyLabel, busy, onClick, className }: ActionButtonProps) {
  return (
    <button
      type="button"
      data-testid={testId}
      disabled={busy}
      onClick={onClick}
      className={cn(
        'flex items-center justify-center gap-1.5 rounded-md bg-accent px-3 py-1.5 text-[12px] font-medium text-white transition-colors hover:bg-accent-hover disabled:opacity-50',
        className,
      )}
    >
      <Icon size={13} />
      {busy ? busyLabel : label}
    </button>
  );
}
