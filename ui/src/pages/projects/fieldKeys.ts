import type { KeyboardEvent } from 'react';

/**
 * Keys of the page's name fields: Enter submits, Escape cancels. Escape stops at the field, as the
 * window's own Escape would leave the page and drop what was typed.
 */
export function fieldKeys(onSubmit: () => void, onCancel: () => void) {
  return (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') onSubmit();
    else if (e.key === 'Escape') {
      e.stopPropagation();
      onCancel();
    }
  };
}
