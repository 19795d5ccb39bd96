// The picture of an image clip: for a card only after it has stayed on screen for a moment, for
// the detail at once.
import { useEffect, useState } from 'react';
import { api } from '../../api/api';
import type { Clip } from '../../api/types';
import { hasStoredImage } from './clipRules';

/** How long a card must stay before its image is asked for, so fast scrolling costs no calls. */
export const THUMBNAIL_DWELL_MS = 120;

/**
 * Base64 text of the clip's PNG, or null. Only image clips whose content starts with "images/"
 * ask for it, `dwellMs` after the clip (id, type or content) last changed (at once for 0); a change
 * or an unmount within that time cancels the request, and a late answer for an old clip is dropped.
 */
export function useImageThumbnail(
  clip: Pick<Clip, 'id' | 'content_type' | 'content'>,
  dwellMs = THUMBNAIL_DWELL_MS,
): string | null {
  const [thumbnail, setThumbnail] = useState<string | null>(null);
  const { id, content_type: contentType, content } = clip;

  useEffect(() => {
    // Never a previous clip's picture while the new one is on its way.
    setThumbnail(null);
    if (!hasStoredImage({ content_type: contentType, content })) return;
    let cancelled = false;
    const request = () =>
      api.getImageData(id).then(
        (data) => {
          if (!cancelled) setThumbnail(typeof data === 'string' && data !== '' ? data : null);
        },
        () => {
          if (!cancelled) setThumbnail(null);
        },
      );
    if (dwellMs <= 0) {
      void request();
      return () => {
        cancelled = true;
      };
    }
    const timer = setTimeout(request, dwellMs);
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
  }, [id, contentType, content, dwellMs]);

  return thumbnail;
}
