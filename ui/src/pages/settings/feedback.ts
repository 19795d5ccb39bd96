// How the page's commands report to the user: a toast for the outcome, the command's own error
// text behind the row's French prefix.
import { api, errorMessage } from '../../api/api';
import { showError, useToastStore } from '../../stores/toastStore';

export const toast = (message: string): void => useToastStore.getState().show(message);

/** Stores one setting; answers whether it was stored. */
export async function saveSetting(key: string, value: string, label: string): Promise<boolean> {
  try {
    await api.setSetting(key, value);
  } catch (e) {
    showError(errorMessage(e));
    return false;
  }
  toast(`${label} sauvegarde`);
  return true;
}

/**
 * Runs a command; its answer becomes the toast `done` makes (none when it makes null), its failure
 * the error toast `failurePrefix` followed by the error text.
 */
export async function reportCommand<T>(
  run: () => Promise<T>,
  done: (answer: T) => string | null,
  failurePrefix: string,
): Promise<void> {
  let answer: T;
  try {
    answer = await run();
  } catch (e) {
    showError(`${failurePrefix}${errorMessage(e)}`);
    return;
  }
  const message = done(answer);
  if (message !== null) toast(message);
}
