// The pages' modal forms, in the modal frame: a red box for the error above the fields, and
// "Annuler" beside the submit button, which is disabled and reads "Sauvegarde..." while its save runs.
import { ChevronDown, CircleAlert } from 'lucide-react';
import type { ReactNode, SelectHTMLAttributes } from 'react';
import { fieldClass, primaryButtonClass } from './formStyles';
import { ModalFrame } from './ModalFrame';
import { cn } from './ui';

export interface ModalFormProps {
  /** On the backdrop; the close button and the error box carry it with "-close" and "-error". */
  testId: string;
  title: string;
  error: string | null;
  saving: boolean;
  submitLabel: string;
  submitTestId: string;
  onSubmit: () => void;
  onClose: () => void;
  /** Classes added to the panel's own. */
  className?: string;
  children: ReactNode;
}

export function ModalForm({ testId, title, error, saving, submitLabel, submitTestId, onSubmit, onClose, className, children }: ModalFormProps) {
  return (
    <ModalFrame testId={testId} title={title} onClose={onClose} onSubmit={onSubmit} className={className}>
      <ErrorBox testId={`${testId}-error`} text={error} />
      {children}
      <div className="flex justify-end gap-2">
        <button
          type="button"
          onClick={onClose}
          className="rounded-md px-3 py-1.5 text-[12px] text-text-secondary transition-colors hover:bg-surface-elevated hover:text-text-primary"
        >
          Annuler
        </button>
        <button type="submit" data-testid={submitTestId} disabled={saving} className={primaryButtonClass}>
          {saving ? 'Sauvegarde...' : submitLabel}
        </button>
      </div>
    </ModalFrame>
  );
}

/** A labelled field of a form; the label is the field's accessible name. */
export function FormField({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="flex min-w-0 flex-col gap-1">
      <span className="text-[11px] font-medium text-text-secondary">{label}</span>
      {children}
    </label>
  );
}

export interface SelectChoice {
  value: string;
  label: string;
}

export function SelectField({ testId, value, choices, onChange }: { testId: string; value: string; choices: readonly SelectChoice[]; onChange: (value: string) => void }) {
  return (
    <SelectBox data-testid={testId} value={value} onChange={(e) => onChange(e.target.value)} className="pr-7">
      {choices.map((c) => (
        <option key={c.value} value={c.value}>
          {c.label}
        </option>
      ))}
    </SelectBox>
  );
}

/** A list drawn as the fields are: the web view's own list box ignores the dark theme. */
export function SelectBox({ className, ...props }: SelectHTMLAttributes<HTMLSelectElement>) {
  return (
    <div className="relative">
      <select {...props} className={cn(fieldClass, 'appearance-none pr-8', className)} />
      <ChevronDown size={13} className="pointer-events-none absolute right-2.5 top-1/2 -translate-y-1/2 text-text-muted" />
    </div>
  );
}

/** The red box of a form's or dialog's error text; nothing while there is none. */
export function ErrorBox({ testId, text }: { testId: string; text: string | null }) {
  if (text === null) return null;
  return (
    <div
      data-testid={testId}
      role="alert"
      className="flex items-start gap-2 rounded-md border border-red-500/30 bg-red-500/10 px-3 py-2 text-[12px] text-red-400"
    >
      <CircleAlert size={14} className="mt-px shrink-0" />
      <span className="min-w-0 whitespace-pre-wrap break-words">{text}</span>
    </div>
  );
}
