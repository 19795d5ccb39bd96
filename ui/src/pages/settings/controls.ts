// Class names of the settings rows' controls, so that every row draws its fields and buttons alike.
import { cn } from '../../lib/ui';
import { fieldClass, primaryButtonClass } from '../automations/TabLayout';

export { fieldClass };

/** The "Save" button after a field. */
export const saveButtonClass = cn(primaryButtonClass, 'px-2.5 py-1 text-[11px]');

/** A drop-down of a row, as low as the row's fields. */
export const rowSelectClass = 'w-auto py-1 pl-2.5 text-[12px]';

/** The green word of a row whose value is stored. */
export const configuredClass = 'text-[11px] font-medium text-emerald-400';
