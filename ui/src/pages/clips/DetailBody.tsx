// The body of the clip detail, drawn according to the content type.
import { useMemo } from 'react';
import type { Clip } from '../../api/types';
import { highlightCode, highlightJson, prettyJson } from './codeHighlight';
import { LinkPreviewCard } from './LinkPreviewCard';
import { Spinner } from './Spinner';
import { useImageThumbnail } from './useImageThumbnail';
import { useLinkPreview } from './useLinkPreview';

function ImageBody({ clip }: { clip: Clip }) {
  // The detail asks at once: it is one panel, not a row scrolling past.
  const data = useImageThumbnail(clip, 0);
  return (
    <div className="space-y-2">
      {data !== null ? (
        <img
          data-testid="detail-image"
          src={`data:image/png;base64,${data}`}
          alt="Clipboard image"
          className="max-h-[360px] w-full rounded object-contain"
        />
      ) : (
        <Spinner size={14}>Chargement image...</Spinner>
      )}
      <div className="break-all font-mono text-[11px] text-text-muted">{clip.content}</div>
    </div>
  );
}

function LinkBody({ clip }: { clip: Clip }) {
  const { preview, loading } = useLinkPreview(clip);
  return (
    <div className="space-y-3">
      {loading && <Spinner>Apercu en cours...</Spinner>}
      {preview && (preview.title || preview.description) && <LinkPreviewCard preview={preview} />}
      <div className="break-all text-sm text-accent">{clip.content}</div>
    </div>
  );
}

/** Markup made only by the highlighter, which escapes every character of the clip it copies. */
function HighlightedBlock({ markup }: { markup: string }) {
  return (
    <pre className="m-0 overflow-hidden rounded-md bg-[#0d1117]">
      <code className="hljs" dangerouslySetInnerHTML={{ __html: markup }} />
    </pre>
  );
}

export function DetailBody({ clip }: { clip: Clip }) {
  const content = clip.content ?? '';
  const type = clip.content_type;
  const markup = useMemo(
    () => (type === 'code' ? highlightCode(content) : type === 'json' ? highlightJson(prettyJson(content)) : null),
    [type, content],
  );

  if (type === 'image') return <ImageBody clip={clip} />;
  if (type === 'url') return <LinkBody clip={clip} />;
  if (markup !== null) return <HighlightedBlock markup={markup} />;
  return <p className="whitespace-pre-wrap break-words text-sm text-text-primary">{content}</p>;
}
