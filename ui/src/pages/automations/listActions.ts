// How the cards' commands reach their lists: only after success, and deletions only after a yes.
// Failures say nothing; the list keeps its state.
import { askConfirm } from '../../stores/confirmStore';

/** Runs a command and applies its effect only once it has succeeded. */
export function afterSuccess(action: Promise<unknown>, onDone: () => void): void {
  action.then(onDone, () => undefined);
}

/** Asks the page's confirm dialog; only a yes sends the command. */
export function confirmThen(question: string, action: () => Promise<unknown>, onDone: () => void): void {
  void askConfirm(question).then((yes) => yes && afterSuccess(action(), onDone));
}
