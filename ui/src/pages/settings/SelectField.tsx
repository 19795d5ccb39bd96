// A drop-down drawn like the fields: the web view's own control ignores the dark theme.
import { ChevronDown } from 'lucide-react';
import { cn } from '../../lib/ui';
import { fieldClass } from './controls';

export interface SelectFieldProps {
  testId: string;
  value: string;
  options: readonly { value: string; label: string }[];
  onChange: (value: string) => void;
}

export function SelectField({ testId, value, options, onChange }: SelectFieldProps) {
  return (
    <div className="relative">
      <select
        data-testid={testId}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        className={cn(fieldClass, 'w-auto appearance-none py-1 pr-7 text-[12px]')}
      >
        {options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
      <ChevronDown size={13} className="pointer-events-none absolute right-2 top-1/2 -translate-y-1/2 text-text-muted" />
    </div>
  );
}
