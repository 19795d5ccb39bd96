// The text area that replaces the body while a clip's content is edited; a long text gets an
// editor that draws only what is in view.
import { Check } from 'lucide-react';
import { useState, type KeyboardEvent } from 'react';
import { LONG_TEXT_EDIT_LENGTH, LongTextEditor } from './LongTextEditor';
import { Spinner } from './Spinner';
import type { useContentEditor } from './useContentEditor';

export function DetailEditor({ editor }: { editor: ReturnType<typeof useContentEditor> }) {
  // Chosen once, from the text the edit started with.
  const [long] = useState(() => editor.text.length >= LONG_TEXT_EDIT_LENGTH);
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Escape') editor.cancel();
    else if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      void editor.save();
    }
  };

  return (
    <div className="flex h-full flex-col gap-2">
      {long ? (
        <LongTextEditor
          testId="detail-edit"
          initial={editor.text.toString()}
          onChange={editor.setText}
          onSave={() => void editor.save()}
          onCancel={editor.cancel}
        />
      ) : (
        <textarea
          data-testid="detail-edit"
          autoFocus
          value={editor.text.toString()}
          onChange={(e) => editor.setText(e.target.value)}
          onKeyDown={onKeyDown}
          className="min-h-[200px] w-full flex-1 resize-none rounded-md border border-border bg-surface-elevated p-3 font-mono text-xs text-text-primary outline-none focus:border-accent"
        />
      )}
      <div className="flex items-center gap-2">
        <button
          type="button"
          data-testid="detail-save"
          disabled={!editor.canSave}
          onClick={() => void editor.save()}
          className="inline-flex items-center gap-1.5 rounded-md bg-accent px-3 py-1.5 text-xs font-medium text-white transition-colors hover:bg-accent-hover disabled:cursor-not-allowed disabled:opacity-50"
        >
          {editor.saving ? <Spinner /> : <Check size={12} />}
          {editor.saving ? 'Sauvegarde...' : 'Enregistrer'}
        </button>
        <button
          type="button"
          data-testid="detail-cancel"
          onClick={editor.cancel}
          className="rounded-md px-3 py-1.5 text-xs text-text-secondary transition-colors hover:bg-surface-elevated hover:text-text-primary"
        >
          Annuler
        </button>
        <span className="ml-auto text-[10px] text-text-muted">Ctrl+Entree pour sauvegarder, Echap pour annuler</span>
      </div>
    </div>
  );
}
