// The page's confirm dialog, on the modal frame: the question, "Annuler" (focused first, so that
// Enter alone deletes nothing) and the red confirm button. Escape and the backdrop say no.
import { useConfirmStore } from '../stores/confirmStore';
import { ModalFrame } from './ModalFrame';
import { useEscapeKey } from './useEscapeKey';

export function ConfirmDialog({ question, confirmLabel, onAnswer }: { question: string; confirmLabel: string; onAnswer: (yes: boolean) => void }) {
  useEscapeKey(() => onAnswer(false));
  return (
    <ModalFrame testId="confirm-dialog" title="Confirmation" onClose={() => onAnswer(false)} className="w-[400px]">
      <p data-testid="confirm-dialog-question" className="whitespace-pre-wrap break-words text-[13px] text-text-secondary">
        {question}
      </p>
      <div className="flex justify-end gap-2">
        <button
          type="button"
          autoFocus
          data-testid="confirm-dialog-cancel"
          onClick={() => onAnswer(false)}
          className="rounded-md px-3 py-1.5 text-[12px] text-text-secondary transition-colors hover:bg-surface-elevated hover:text-text-primary focus-visible:ring-1 focus-visible:ring-accent"
        >
          Annuler
        </button>
        <button
          type="button"
          data-testid="confirm-dialog-accept"
          onClick={() => onAnswer(true)}
          className="rounded-md bg-red-600 px-3 py-1.5 text-[12px] font-medium text-white transition-colors hover:bg-red-500 focus-visible:ring-1 focus-visible:ring-white"
        >
          {confirmLabel}
        </button>
      </div>
    </ModalFrame>
  );
}

/** The dialog of the question the page is asking, if any. */
export function ConfirmHost() {
  const pending = useConfirmStore((s) => s.pending);
  const answer = useConfirmStore((s) => s.answer);
  if (!pending) return null;
  return <ConfirmDialog key={pending.question} question={pending.question} confirmLabel={pending.confirmLabel} onAnswer={answer} />;
}
