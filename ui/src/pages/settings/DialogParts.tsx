// What both data dialogs draw inside the modal frame: the red error box, notes, the fields' look
// and the action button with its busy label.
import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { fieldClass as formFieldClass, primaryButtonClass } from '../../lib/formStyles';
import { ErrorBox } from '../../lib/ModalForm';
import { cn } from '../../lib/ui';

/** The data dialogs' panel: a little wider than the forms', sliding in. */
export const dialogPanelClass = 'w-[520px] animate-slide-in';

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
      className={cn(primaryButtonClass, 'justify-center', className)}
    >
      <Icon size={13} />
      {busy ? busyLabel : label}
    </button>
  );
}
