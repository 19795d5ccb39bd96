// The tag row of the clip detail: chips, a field for a new tag, and tagging by AI.
import { Plus, Tag, X, Zap } from 'lucide-react';
import { useState, type KeyboardEvent } from 'react';
import type { Clip } from '../../api/types';
import { tagProblem } from '../../lib/nameLimits';
import { useClipStore } from '../../stores/clipStore';
import { showError } from '../../stores/toastStore';
import { offersThirdParty } from './clipRules';
import { Spinner } from './Spinner';
import { useAiTagging } from './useAiTagging';

const smallButton =
  'inline-flex items-center gap-1 rounded px-1.5 py-0.5 text-[10px] text-text-muted transition-colors hover:bg-surface-elevated hover:text-text-primary disabled:opacity-50';

export function DetailTags({ clip, editing }: { clip: Clip; editing: boolean }) {
  const updateTagsAction = useClipStore((s) => s.updateTagsAction);
  const ai = useAiTagging(clip);
  const [adding, setAdding] = useState(false);
  const [text, setText] = useState('');
  const tags = clip.tags ?? [];

  const close = () => {
    setText('');
    setAdding(false);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Escape') close();
    if (e.key !== 'Enter') return;
    const tag = text.trim();
    const problem = tag === '' ? null : tagProblem(tag);
    if (problem !== null) {
      showError(problem);
      return;
    }
    if (tag !== '' && !tags.includes(tag)) void updateTagsAction(clip.id, [...tags, tag]);
    close();
  };

  return (
    <div data-testid="detail-tags" className="flex flex-wrap items-center gap-1.5">
      <Tag size={12} className="text-text-muted" />
      {tags.map((tag, i) => (
        <span
          key={`${i}-${tag}`}
          data-testid="detail-tag"
          title={tag}
          className="group/tag inline-flex min-w-0 max-w-[220px] items-center gap-1 rounded bg-accent/15 px-1.5 py-0.5 text-[10px] text-accent"
        >
          <span className="truncate">{tag}</span>
          {!editing && (
            <button
              type="button"
              data-testid="detail-tag-remove"
              title="Supprimer le tag"
              aria-label="Supprimer le tag"
              onClick={() => void updateTagsAction(clip.id, tags.filter((t) => t !== tag))}
              className="hidden shrink-0 hover:text-red-400 group-hover/tag:inline-flex group-focus-within/tag:inline-flex"
            >
              <X size={10} />
            </button>
          )}
        </span>
      ))}
      {!editing &&
        (adding ? (
          <input
            data-testid="detail-tag-input"
            autoFocus
            value={text}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={onKeyDown}
            onBlur={close}
            placeholder="Nouveau tag..."
            className="w-28 rounded border border-border bg-surface-elevated px-1.5 py-0.5 text-[10px] text-text-primary outline-none placeholder:text-text-muted focus:border-accent"
          />
        ) : (
          <>
            <button type="button" data-testid="detail-tag-add" title="Ajouter un tag" onClick={() => setAdding(true)} className={smallButton}>
              <Plus size={10} />
              Tag
            </button>
            {/* The classifier may run at an outside AI provider: a secret never goes there. */}
            {offersThirdParty(clip) && (
              <button
                type="button"
                data-testid="detail-ai-tags"
                title="Tagger avec IA"
                disabled={ai.tagging}
                onClick={() => void ai.tag()}
                className={smallButton}
              >
                {ai.tagging ? <Spinner size={10} /> : <Zap size={10} />}
                IA
              </button>
            )}
          </>
        ))}
    </div>
  );
}
