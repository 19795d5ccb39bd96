// Classes of the form controls that the pages' forms and dialogs share.

export const fieldClass =
  'w-full min-w-0 rounded-md border border-border bg-surface-elevated px-2.5 py-1.5 text-[13px] text-text-primary outline-none placeholder:text-text-muted focus:border-accent';

export const primaryButtonClass =
  'flex shrink-0 items-center gap-1.5 rounded-md bg-accent px-3 py-1.5 text-[12px] font-medium text-white transition-colors hover:bg-accent-hover disabled:cursor-not-allowed disabled:opacity-50';
