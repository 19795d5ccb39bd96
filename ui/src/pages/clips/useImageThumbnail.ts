// The thumbnail of an image clip, fetched only after the card has stayed on screen for a moment.
import { useEffect, useState } from 'react';
import { api } from '../../api/api';
import type { Clip } from '../../api/types';
import { hasStoredImage } from './clipRules';

/** How long a card must stay before its image is asked for, so fast scrolling costs no calls. */
export const THUMBNAIL_DWELL_MS = 120;

/**
 * Base64 text of the clip's PNG, or null. Only image clips whose content starts with "images/"
 * ask for it, `THUMBNAIL_DWELL_MS` after the clip (id, type or content) last changed; a change or
 * an unmount within that time cancels the request, and a late answer for an old clip is dropped.
 */
export function useImageThumbnail(clip: Pick<Clip, 'id' | 'content_type' | 'content'>): string | null {
  const [thumbnail, setThumbnail] = useState<string | null>(null);
  const { id, content_type: contentType, content } = clip;

  useEffect(() => {
    if (!hasStoredImage({ content_type: contentType, content })) {
      setThumbnail(null);
      return;
    }
    let cancelled = false;
    const timer = setTimeout(() => {
      api.getImageData(id).then(
        (data) => {
          if (!cancelled) setThumbnail(typeof data === 'string' && data !== '' ? data : null);
        },
        () => {
          if (!cancelled) setThumbnail(null);
        },
      );
    }, THUMBNAIL_DWELL_MS);
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
  }, [id, contentType, content]);

  return thumbnail;
}
