// The link preview of a url clip, fetched at most once per address while the page lives.
import { useEffect, useState } from 'react';
import { api } from '../../api/api';
import type { Clip, OgPreview } from '../../api/types';

/** Successful answers of `fetch_og`, by address; never emptied while the page lives. */
export const linkPreviewCache = new Map<string, OgPreview>();

// Requests on their way, so that two panels asking for the same address share one call.
const inFlight = new Map<string, Promise<OgPreview>>();

const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);

/** Keeps only texts: the answer comes from a page on the web, and anything else is dropped. */
function toPreview(answer: unknown): OgPreview {
  const o = (answer !== null && typeof answer === 'object' ? answer : {}) as Record<string, unknown>;
  return {
    title: textOrNull(o.title),
    description: textOrNull(o.description),
    image: textOrNull(o.image),
    site_name: textOrNull(o.site_name),
  };
}

function requestPreview(url: string): Promise<OgPreview> {
  let request = inFlight.get(url);
  if (request === undefined) {
    request = api
      .fetchOg(url)
      .then((answer) => {
        const preview = toPreview(answer);
        linkPreviewCache.set(url, preview);
        return preview;
      })
      .finally(() => inFlight.delete(url));
    inFlight.set(url, request);
  }
  return request;
}

interface PreviewState {
  preview: OgPreview | null;
  loading: boolean;
}

function fromCache(isUrl: boolean, url: string): PreviewState {
  return { preview: (isUrl && linkPreviewCache.get(url)) || null, loading: false };
}

/**
 * The preview of the clip's address: from the cache at once, else asked for; a failure shows none
 * and caches nothing, so the next visit asks again. An answer for an earlier clip or content is
 * dropped (it still enters the cache under its own address).
 */
export function useLinkPreview(clip: Pick<Clip, 'id' | 'content_type' | 'content'>): PreviewState {
  const isUrl = clip.content_type === 'url';
  const url = clip.content ?? '';
  const [state, setState] = useState<PreviewState>(() => fromCache(isUrl, url));

  useEffect(() => {
    if (!isUrl || linkPreviewCache.has(url)) {
      setState(fromCache(isUrl, url));
      return;
    }
    let current = true;
    setState({ preview: null, loading: true });
    const settle = (preview: OgPreview | null) => {
      if (current) setState({ preview, loading: false });
    };
    requestPreview(url).then(settle, () => settle(null));
    return () => {
      current = false;
    };
  }, [clip.id, isUrl, url]);

  return state;
}
