// The body of the clip detail, drawn according to the content type. A long text shows its start
// only (`TEXT_DISPLAY_LIMIT`), with a note saying so; the editor and the copy take the whole text.
import { useMemo } from 'react';
import type { Clip } from '../../api/types';
import { displayText, TEXT_DISPLAY_LIMIT } from '../../lib/ui';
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
      <div className="break-all font-mono text-[11px] text-text-muted">{displayText(clip.content ?? '')}</div>
    </div>
  );
}

function LinkBody({ clip, text }: { clip: Clip; text: string }) {
  const { preview, loading } = useLinkPreview(clip);
  return (
    <div className="space-y-3">
      {loading && <Spinner>Apercu en cours...</Spinner>}
      {preview && (preview.title || preview.description) && <LinkPreviewCard preview={preview} />}
      <div className="break-all text-sm text-accent">{text}</div>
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

/** What the body shows of a text: its start, and whether the rest was left out. */
function shownText(type: string, content: string): { text: string; cut: boolean } {
  // Pretty-printing parses the whole text: worth it only for one that is shown whole.
  const full = type === 'json' && content.length <= TEXT_DISPLAY_LIMIT ? prettyJson(content) : content;
  return { text: displayText(full), cut: full.length > TEXT_DISPLAY_LIMIT };
}

const CUT_NOTE = `Texte tronqué à l'affichage : les ${TEXT_DISPLAY_LIMIT} premiers caractères. Copier et Modifier prennent le texte entier.`;

// Above the text, so that it is read before the user scrolls to where the text stops.
function CutNote() {
  return (
    <p data-testid="detail-cut-note" className="mb-2 rounded-md border border-border bg-surface-elevated px-3 py-1.5 text-[11px] text-text-secondary">
      {CUT_NOTE}
    </p>
  );
}

export function DetailBody({ clip }: { clip: Clip }) {
  const content = clip.content ?? '';
  const type = clip.content_type;
  const { text, cut } = useMemo(() => shownText(type, content), [type, content]);
  // Only the shown start is highlighted: the grammars run over every character they are given.
  const markup = useMemo(
    () => (type === 'code' ? highlightCode(text) : type === 'json' ? highlightJson(text) : null),
    [type, text],
  );

  if (type === 'image') return <ImageBody clip={clip} />;
  return (
    <>
      {cut && <CutNote />}
      {type === 'url' ? (
        <LinkBody clip={clip} text={text} />
      ) : markup !== null ? (
        <HighlightedBlock markup={markup} />
      ) : (
        <p className="whitespace-pre-wrap break-words text-sm text-text-primary">{text}</p>
      )}
    </>
  );
}
