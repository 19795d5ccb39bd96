// A field for a secret: dots until its eye button shows the text.
import { Eye, EyeOff } from 'lucide-react';
import { useState } from 'react';
import { cn } from '../../lib/ui';
import { fieldClass } from './controls';

export interface MaskedKeyFieldProps {
  value: string;
  onChange: (value: string) => void;
  placeholder: string;
  testId: string;
  mono?: boolean;
  /** For a longer value, such as an address. */
  wide?: boolean;
}

export function MaskedKeyField({ value, onChange, placeholder, testId, mono, wide }: MaskedKeyFieldProps) {
  const [revealed, setRevealed] = useState(false);
  return (
    <div className={cn('relative', wide ? 'w-72' : 'w-52')}>
      <input
        type={revealed ? 'text' : 'password'}
        data-testid={testId}
        value={value}
        placeholder={placeholder}
        autoComplete="off"
        spellCheck={false}
        onChange={(e) => onChange(e.target.value)}
        className={cn(fieldClass, 'py-1 pr-8 text-[12px]', mono && 'font-mono')}
      />
      <button
        type="button"
        data-testid={`${testId}-reveal`}
        aria-label={revealed ? 'Masquer' : 'Afficher'}
        title={revealed ? 'Masquer' : 'Afficher'}
        onClick={() => setRevealed((r) => !r)}
        className="absolute right-1 top-1/2 flex h-6 w-6 -translate-y-1/2 items-center justify-center rounded text-text-muted hover:text-text-primary"
      >
        {revealed ? <EyeOff size={13} /> : <Eye size={13} />}
      </button>
    </div>
  );
}
