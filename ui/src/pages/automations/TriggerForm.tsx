// The modal form that creates a rule. It checks only that no field is blank: the pattern is
// compiled natively, and the engine's own text comes back in the banner.
import { ChevronDown, CircleAlert, X } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { errorMessage } from '../../api/api';
import { cn } from '../../lib/ui';
import { RULE_ACTIONS, ruleAction } from './ruleActions';
import { fieldClass, primaryButtonClass } from './TabLayout';

export interface TriggerFormProps {
  onSave: (name: string, pattern: string, actionType: string, actionValue: string) => Promise<unknown>;
  onClose: () => void;
}

const EXAMPLE_NAME = 'Liens GitHub';
const EXAMPLE_PATTERN = 'https?://(www\\.)?github\\.com/\\S+';
const EXAMPLE_SHORT = 'github\\.com/\\S+';
const EXAMPLE_PRICE = '\\d+\\s*(€|\\$)';

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="flex min-w-0 flex-col gap-1">
      <span className="text-[11px] font-medium text-text-secondary">{label}</span>
      {children}
    </label>
  );
}

const chip = 'rounded bg-surface-elevated px-1 py-px font-mono text-[11px] text-accent-secondary';

export function TriggerForm({ onSave, onClose }: TriggerFormProps) {
  const [name, setName] = useState('');
  const [pattern, setPattern] = useState('');
  const [actionType, setActionType] = useState(RULE_ACTIONS[0].type);
  const [value, setValue] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Enter in a field while a save runs would send the same rule twice.
  const busy = useRef(false);
  // A save that ends after this form was closed must not close a form opened since.
  const open = useRef(true);
  useEffect(
    () => () => {
      open.current = false;
    },
    [],
  );

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy.current) return;
    const fields = [name.trim(), pattern.trim(), value.trim()] as const;
    if (fields.some((f) => f === '')) {
      setError('Tous les champs sont requis.');
      return;
    }
    busy.current = true;
    setSaving(true);
    try {
      await onSave(fields[0], fields[1], actionType, fields[2]);
      if (open.current) onClose();
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      busy.current = false;
      setSaving(false);
    }
  };

  return (
    <div
      data-testid="trigger-form"
      onClick={(e) => e.target === e.currentTarget && onClose()}
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/60"
    >
      <form
        onSubmit={(e) => void submit(e)}
        className="flex w-[480px] max-w-[calc(100vw-32px)] flex-col gap-4 rounded-xl border border-border bg-surface p-5 shadow-2xl"
      >
        <div className="flex items-center justify-between">
          <h3 className="text-[15px] font-semibold text-text-primary">Nouveau trigger</h3>
          <button type="button" data-testid="trigger-form-close" onClick={onClose} className="text-text-muted hover:text-text-primary">
            <X size={16} />
          </button>
        </div>
        {error !== null && (
          <div
            data-testid="trigger-form-error"
            className="flex items-start gap-2 rounded-md border border-red-500/30 bg-red-500/10 px-3 py-2 text-[12px] text-red-400"
          >
            <CircleAlert size={14} className="mt-px shrink-0" />
            <span className="min-w-0 break-words">{error}</span>
          </div>
        )}
        <Field label="Nom du trigger">
          <input
            data-testid="trigger-name"
            autoFocus
            value={name}
            placeholder={`ex: ${EXAMPLE_NAME}`}
            onChange={(e) => setName(e.target.value)}
            className={fieldClass}
          />
        </Field>
        <div className="flex flex-col gap-1.5">
          <Field label="Pattern regex">
            <input
              data-testid="trigger-pattern"
              value={pattern}
              placeholder={`ex: ${EXAMPLE_PATTERN}`}
              onChange={(e) => setPattern(e.target.value)}
              className={cn(fieldClass, 'font-mono')}
            />
          </Field>
          <p className="flex flex-wrap items-center gap-1 text-[11px] text-text-muted">
            Evalue sur le contenu de chaque nouveau clip. Exemples :<code className={chip}>{EXAMPLE_SHORT}</code>
            <code className={chip}>{EXAMPLE_PRICE}</code>
          </p>
        </div>
        <div className="grid grid-cols-2 gap-3">
          <Field label="Action">
            <div className="relative">
              <select
                data-testid="trigger-action"
                value={actionType}
                onChange={(e) => {
                  setActionType(e.target.value);
                  setValue('');
                }}
                className={cn(fieldClass, 'appearance-none pr-7')}
              >
                {RULE_ACTIONS.map((a) => (
                  <option key={a.type} value={a.type}>
                    {a.choice}
                  </option>
                ))}
              </select>
              <ChevronDown size={13} className="pointer-events-none absolute right-2 top-1/2 -translate-y-1/2 text-text-muted" />
            </div>
          </Field>
          <Field label="Valeur">
            <input
              data-testid="trigger-value"
              value={value}
              placeholder={ruleAction(actionType)?.placeholder}
              onChange={(e) => setValue(e.target.value)}
              className={fieldClass}
            />
          </Field>
        </div>
        <div className="flex justify-end gap-2">
          <button
            type="button"
            onClick={onClose}
            className="rounded-md px-3 py-1.5 text-[12px] text-text-secondary transition-colors hover:bg-surface-elevated hover:text-text-primary"
          >
            Annuler
          </button>
          <button type="submit" data-testid="trigger-submit" disabled={saving} className={primaryButtonClass}>
            {saving ? 'Sauvegarde...' : 'Creer'}
          </button>
        </div>
      </form>
    </div>
  );
}
