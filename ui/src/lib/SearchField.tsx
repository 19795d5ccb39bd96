// A text field with a magnifier at its left and, while it holds text, a clear button at its right.
import { Search, X } from 'lucide-react';
import type { RefObject } from 'react';
import { cn } from './ui';

export interface SearchFieldProps {
  inputRef: RefObject<HTMLInputElement>;
  testId: string;
  value: string;
  placeholder: string;
  onChange: (text: string) => void;
  /** Runs on the clear button, which then gives the field the focus back. */
  onClear: () => void;
  className?: string;
}

export function SearchField({ inputRef, testId, value, placeholder, onChange, onClear, className }: SearchFieldProps) {
  return (
    <div className={cn('relative', className)}>
      <Search size={14} className="pointer-events-none absolute left-2.5 top-1/2 -translate-y-1/2 text-text-muted" />
      <input
        ref={inputRef}
        data-testid={testId}
        value={value}
        placeholder={placeholder}
        onChange={(e) => onChange(e.target.value)}
        className="w-full rounded-md border border-border bg-surface-elevated py-1.5 pl-8 pr-7 text-[13px] text-text-primary outline-none placeholder:text-text-muted focus:border-accent"
      />
      {value !== '' && (
        <button
          type="button"
          title="Effacer"
          onClick={() => {
            onClear();
            inputRef.current?.focus();
          }}
          className="absolute right-2 top-1/2 -translate-y-1/2 text-text-muted hover:text-text-primary"
        >
          <X size={13} />
        </button>
      )}
    </div>
  );
}
