// The preview of a clip card: an image thumbnail, a masked secret, or the first three lines.
import { Image as ImageIcon } from 'lucide-react';
import type { Clip } from '../../api/types';
import { cn, displayLines, displayText } from '../../lib/ui';
import { imageName, SECRET_MASK } from './clipRules';
import { useImageThumbnail } from './useImageThumbnail';

function ImageBody({ clip }: { clip: Clip }) {
  const thumbnail = useImageThumbnail(clip);
  const content = clip.content ?? '';
  return (
    <div className="flex items-center gap-2.5">
      {thumbnail !== null ? (
        <img
          data-testid="clip-thumbnail"
          src={`data:image/png;base64,${thumbnail}`}
          alt=""
          className="h-12 w-20 shrink-0 rounded object-cover"
        />
      ) : (
        <div className="flex h-12 w-20 shrink-0 items-center justify-center rounded bg-surface-elevated text-text-muted">
          <ImageIcon size={18} />
        </div>
      )}
      <span className="min-w-0 truncate font-mono text-[11px] text-text-secondary">{displayText(imageName(content))}</span>
    </div>
  );
}

export function ClipBody({ clip, revealed }: { clip: Clip; revealed: boolean }) {
  if (clip.content_type === 'image') return <ImageBody clip={clip} />;

  const preview = displayLines(clip.content ?? '', 3);
  if (clip.is_secret && !revealed) {
    return (
      <div className="relative">
        <p aria-hidden="true" className="line-clamp-3 select-none whitespace-pre-wrap break-all text-[13px] text-text-primary blur-[4px]">
          {preview}
        </p>
        <span
          data-testid="secret-mask"
          className="absolute inset-0 flex items-center justify-center text-sm tracking-widest text-text-secondary"
        >
          {SECRET_MASK}
        </span>
      </div>
    );
  }

  const mono = clip.content_type === 'code' || clip.content_type === 'json';
  return (
    <p
      data-testid="clip-preview"
      className={cn(
        'line-clamp-3 whitespace-pre-wrap break-all',
        mono ? 'font-mono text-xs text-text-secondary' : 'text-[13px] text-text-primary',
      )}
    >
      {preview}
    </p>
  );
}
