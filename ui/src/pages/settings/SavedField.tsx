// A text or number field saved by its button only: leaving the field or pressing Enter stores
// nothing. What the field holds is stored as typed once `validate` lets it.
import { useState, type InputHTMLAttributes } from 'react';
import { cn } from '../../lib/ui';
import { showError } from '../../stores/toastStore';
import { fieldClass, saveButtonClass } from './controls';
import { saveSetting } from './feedback';

type NumberBounds = Pick<InputHTMLAttributes<HTMLInputElement>, 'min' | 'max' | 'step'>;

export interface SavedFieldProps extends NumberBounds {
  settingKey: string;
  label: string;
  initial: string;
  testId: string;
  type?: 'text' | 'number';
  placeholder?: string;
  /** The unit after a number field. */
  unit?: string;
  className?: string;
  /** The error text for a value that must not be stored, or null when it may. */
  validate?: (text: string) => string | null;
}

export function SavedField({ settingKey, label, initial, testId, type = 'text', placeholder, unit, className, validate, ...bounds }: SavedFieldProps) {
  const [value, setValue] = useState(initial);
  const save = () => {
    const refusal = validate?.(value) ?? null;
    if (refusal !== null) showError(refusal);
    else void saveSetting(settingKey, value, label);
  };
  return (
    <>
      <input
        type={type}
        data-testid={testId}
        value={value}
        placeholder={placeholder}
        spellCheck={false}
        onChange={(e) => setValue(e.target.value)}
        className={cn(fieldClass, 'py-1 text-[12px]', type === 'number' ? 'w-24 [color-scheme:dark]' : 'w-52', className)}
        {...bounds}
      />
      {unit !== undefined && <span className="text-[11px] text-text-muted">{unit}</span>}
      <button type="button" data-testid={`${testId}-save`} onClick={save} className={saveButtonClass}>
        Save
      </button>
    </>
  );
}
