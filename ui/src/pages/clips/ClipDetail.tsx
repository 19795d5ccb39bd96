// The whole of one clip, with everything that can be done to it: the right side of the history
// and pinned pages.
import { Clock, X } from 'lucide-react';
import type { Clip } from '../../api/types';
import { clipAge, offersThirdParty } from './clipRules';
import { DetailActions } from './DetailActions';
import { DetailBody } from './DetailBody';
import { DetailEditor } from './DetailEditor';
import { DetailHeader } from './DetailHeader';
import { DetailSendRow } from './DetailSendRow';
import { DetailTags } from './DetailTags';
import { useContentEditor } from './useContentEditor';
import { useDetailTranslation } from './useDetailTranslation';

function DetailPanel({ clip }: { clip: Clip }) {
  const editor = useContentEditor(clip);
  const translation = useDetailTranslation(clip.id);
  const content = clip.content ?? '';

  return (
    <div data-testid="clip-detail" className="flex h-full min-h-0 flex-col gap-4 p-4">
      <DetailHeader clip={clip} editing={editor.editing} onEdit={editor.start} />

      {clip.summary && (
        <div data-testid="detail-summary" className="rounded-md border border-accent/20 bg-accent/5 px-3 py-2">
          <div className="mb-1 text-[10px] font-medium uppercase tracking-wide text-accent">Resume IA</div>
          <p className="whitespace-pre-wrap text-xs text-text-primary">{clip.summary}</p>
        </div>
      )}

      {clip.expires_at != null && (
        <div data-testid="detail-expires" className="flex items-center gap-2 rounded-md border border-amber-500/30 bg-amber-500/10 px-3 py-2 text-xs text-amber-400">
          <Clock size={12} />
          <span>
            {'Expire '}
            {clipAge(clip.expires_at)}
          </span>
        </div>
      )}

      {translation.translation && (
        <div data-testid="detail-translation" className="rounded-md border border-accent-secondary/20 bg-accent-secondary/5 px-3 py-2">
          <div className="mb-1 flex items-center justify-between gap-2">
            <span className="text-[10px] font-medium uppercase tracking-wide text-accent-secondary">
              {'Traduction ('}
              {translation.translation.lang.toUpperCase()}
              {')'}
            </span>
            <button
              type="button"
              data-testid="detail-translation-close"
              aria-label="Fermer"
              onClick={translation.clear}
              className="text-text-muted hover:text-text-primary"
            >
              <X size={12} />
            </button>
          </div>
          <p className="whitespace-pre-wrap break-words text-xs text-text-primary">{translation.translation.text}</p>
        </div>
      )}

      <div data-testid="detail-body" className="min-h-0 flex-1 overflow-auto">
        {editor.editing ? <DetailEditor editor={editor} /> : <DetailBody clip={clip} />}
      </div>

      <DetailTags clip={clip} editing={editor.editing} />

      <div className="flex items-center gap-3 text-[11px] text-text-muted">
        {clip.source_url && (
          <span data-testid="detail-source" className="min-w-0 truncate">
            {'Source: '}
            {clip.source_url}
          </span>
        )}
        <span data-testid="detail-length" className="ml-auto shrink-0">
          {content.length.toLocaleString()} car.
        </span>
      </div>

      {!editor.editing && <DetailActions clip={clip} />}
      {!editor.editing && offersThirdParty(clip) && <DetailSendRow clipId={clip.id} translation={translation} />}
    </div>
  );
}

/**
 * The detail of `clip`. All its working state belongs to the clip shown: another clip gets a fresh
 * panel, so an edited text, a translation or a send status never carries over, and answers that
 * arrive for the previous clip land in a panel that is gone.
 */
export interface ClipDetailProps {
  clip: Clip;
}

export function ClipDetail({ clip }: ClipDetailProps) {
  return <DetailPanel key={clip.id} clip={clip} />;
}
