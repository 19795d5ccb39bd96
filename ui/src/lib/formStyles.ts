// Classes of the form controls that the pages' forms and dialogs share.

export const fieldClass =
  'w-full min-w-0 rounded-md border border-border bg-surface-elevated px-2.5 py-1.5 text-[13px] text-text-primary outline-none placeholder:text-text-muted focus:border-accent';

/** A button that cannot be used now is grey with muted text, not a paler blue that passes for an active one. */
export const disabledButtonClass =
  'disabled:cursor-not-allowed disabled:bg-surface-elevated disabled:text-text-muted disabled:ring-1 disabled:ring-inset disabled:ring-border';

export const primaryButtonClass = `flex shrink-0 items-center gap-1.5 rounded-md bg-accent px-3 py-1.5 text-[12px] font-medium text-white transition-colors enabled:hover:bg-accent-hover ${disabledButtonClass}`;
