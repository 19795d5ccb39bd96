import type { FuseResultMatch } from 'fuse.js';
import { Check, Image } from 'lucide-react';
import { useContext } from 'react';
import type { Clip } from '../api/types';
import { cn, contentTypeColor, displayLines } from '../lib/ui';
import { clipAge } from '../pages/clips/clipRules';
import { useImageThumbnail } from '../pages/clips/useImageThumbnail';
import { HighlightedText } from './HighlightedText';
import { OverlayRow } from './OverlayRow';
import { RehearsalContext } from './rehearsal';

const thumbnailPlaceholder = (
  <div className="flex h-[44px] w-16 shrink-0 items-center justify-center rounded bg-surface-elevated">
    <Image size={16} className="text-text-muted opacity-50" />
  </div>
);

function LoadedThumbnail({ clip }: { clip: Clip }) {
  const data = useImageThumbnail(clip, 0);
  if (!data) return thumbnailPlaceholder;
  return <img src={`data:image/png;base64,${data}`} alt="" className="h-[44px] w-16 shrink-0 rounded object-cover" />;
}

function OverlayClipThumbnail({ clip }: { clip: Clip }) {
  return useContext(RehearsalContext) ? thumbnailPlaceholder : <LoadedThumbnail clip={clip} />;
}

export interface OverlayClipRowProps {
  clip: Clip;
  /** The row's position among the first nine, else undefined. */
  index?: number;
  isSelected: boolean;
  justCopied: boolean;
  fuzzyMatches?: readonly FuseResultMatch[];
  onSelect: () => void;
  onClick: () => void;
  testId: string;
}

export function OverlayClipRow({ clip, index, isSelected, justCopied, fuzzyMatches, onSelect, onClick, testId }: OverlayClipRowProps) {
  const content = clip.content ?? '';
  return (
    <OverlayRow isSelected={isSelected} onSelect={onSelect} onClick={onClick} testId={testId}>
      {clip.content_type === 'image' ? (
        <OverlayClipThumbnail clip={clip} />
      ) : (
        <span className={cn('w-12 shrink-0 rounded py-0.5 text-center text-[9px] font-bold uppercase text-white', contentTypeColor(clip.content_type))}>
          {clip.content_type}
        </span>
      )}
      <div className="min-w-0 flex-1">
        {justCopied ? (
          <span className="flex items-center gap-1 text-[13px] text-accent">
            <Check size={13} /> Copie!
          </span>
        ) : (
          <>
            <HighlightedText
              text={displayLines(content, 1)}
              matches={fuzzyMatches}
              className="block truncate font-mono text-[12px] text-text-primary"
            />
            {clip.summary && <div className="truncate text-[11px] text-text-muted">{clip.summary}</div>}
            {(clip.tags ?? []).length > 0 && (
              <div className="mt-0.5 flex min-w-0 gap-1">
                {(clip.tags ?? []).slice(0, 3).map((tag) => (
                  <span key={tag} title={tag} className="max-w-[120px] truncate rounded border border-border px-1 text-[10px] text-text-secondary">
                    {tag}
                  </span>
                ))}
              </div>
            )}
          </>
        )}
      </div>
      <div className="flex shrink-0 items-center gap-2">
        {index !== undefined && (
          <span
            className={cn(
              'flex h-4 w-4 items-center justify-center rounded text-[10px]',
              isSelected ? 'bg-accent text-white' : 'border border-border text-text-muted',
            )}
          >
            {index + 1}
          </span>
        )}
        <span className="text-[10px] text-text-muted">{clipAge(clip.created_at)}</span>
      </div>
    </OverlayRow>
  );
}
