// The preview card of a url clip. Everything in it comes from the linked page: texts are shown as
// text, and the picture only from an address that cannot run anything.
import { useState } from 'react';
import type { OgPreview } from '../../api/types';
import { previewImageSrc } from './clipRules';

export function LinkPreviewCard({ preview }: { preview: OgPreview }) {
  const src = previewImageSrc(preview.image);
  // The address that failed to load; another address is tried again.
  const [failed, setFailed] = useState<string | null>(null);

  return (
    <div data-testid="detail-link-preview" className="overflow-hidden rounded-md border border-border bg-surface">
      {src !== null && failed !== src && (
        <img
          data-testid="detail-link-image"
          src={src}
          alt=""
          referrerPolicy="no-referrer"
          onError={() => setFailed(src)}
          className="max-h-[120px] w-full object-cover"
        />
      )}
      <div className="space-y-1 p-3">
        {preview.site_name && <div className="text-[10px] text-text-muted">{preview.site_name}</div>}
        {preview.title && <div className="text-sm font-semibold text-text-primary">{preview.title}</div>}
        {preview.description && <p className="line-clamp-2 text-xs text-text-secondary">{preview.description}</p>}
      </div>
    </div>
  );
}
