// Answers every question of the page's confirm dialog at once, as a user would, and keeps them.
import { onTestFinished } from 'vitest';
import { useConfirmStore } from '../stores/confirmStore';

export function answerConfirms(yes: boolean): string[] {
  const asked: string[] = [];
  const stop = useConfirmStore.subscribe((state) => {
    if (!state.pending) return;
    asked.push(state.pending.question);
    state.answer(yes);
  });
  onTestFinished(stop);
  return asked;
}
