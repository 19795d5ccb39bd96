// How the cards' commands reach their lists: only after success, and deletions only after a yes.
// Failures say nothing; the list keeps its state.

/** Runs a command and applies its effect only once it has succeeded. */
export function afterSuccess(action: Promise<unknown>, onDone: () => void): void {
  action.then(onDone, () => undefined);
}

/** Asks the web view's confirmation dialog; only a yes sends the command. */
export function confirmThen(question: string, action: () => Promise<unknown>, onDone: () => void): void {
  if (window.confirm(question)) afterSuccess(action(), onDone);
}
