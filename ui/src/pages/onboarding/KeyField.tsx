import { useId } from 'react';

export interface KeyFieldProps {
  label: string;
  type: 'password' | 'text';
  value: string;
  placeholder: string;
  onChange: (text: string) => void;
  hint?: string;
}

export function KeyField({ label, type, value, placeholder, onChange, hint }: KeyFieldProps) {
  const id = useId();
  return (
    <div>
      <label htmlFor={id} className="mb-1.5 block text-[10px] font-semibold uppercase tracking-wider text-text-muted">
        {label}
      </label>
      <input
        id={id}
        type={type}
        value={value}
        placeholder={placeholder}
        spellCheck={false}
        autoComplete="off"
        onChange={(e) => onChange(e.target.value)}
        className="w-full rounded-md border border-border bg-surface-elevated px-3 py-2 text-[13px] text-text-primary placeholder:text-text-muted focus:border-accent focus:outline-none"
      />
      {hint && <p className="mt-1 text-[11px] text-text-muted">{hint}</p>}
    </div>
  );
}
