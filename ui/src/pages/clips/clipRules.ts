// Pure rules of the clip card and the clip detail: which actions a clip offers and what its parts show.
import type { Clip } from '../../api/types';
import { timeAgo } from '../../lib/ui';

/** Texts of this length or shorter are not offered for translation. */
export const TRANSLATE_MIN_EXCLUSIVE = 20;

/** Twelve bullets drawn over a masked secret. */
export const SECRET_MASK = '\u2022'.repeat(12);

/**
 * The address a url clip may open: its content parsed as a URL, only for http and https.
 * Anything else (javascript:, file:, data:, an unparsable text) gives null and opens nothing.
 */
export function openableUrl(content: string): string | null {
  let url: URL;
  try {
    url = new URL(content);
  } catch {
    return null;
  }
  return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
}

/**
 * The address a link preview's picture may be drawn from: an http(s) address or an inline image
 * (`data:image/...`). Anything else comes from a page the user never chose to trust and is dropped.
 */
export function previewImageSrc(image: string | null | undefined): string | null {
  if (typeof image !== 'string') return null;
  const src = image.trim();
  if (/^data:image\//i.test(src)) return src;
  return openableUrl(src);
}

/**
 * Whether the card offers actions that send the clip to a third party (Notion, Discord,
 * translation by the AI assistant). A secret clip never does: one click would send a detected
 * password out of the machine.
 */
export function offersThirdParty(clip: Clip): boolean {
  return !clip.is_secret;
}

/** The translate button: not for secrets, code or json, and only above 20 characters. */
export function offersTranslation(clip: Clip): boolean {
  return (
    offersThirdParty(clip) &&
    clip.content_type !== 'code' &&
    clip.content_type !== 'json' &&
    (clip.content ?? '').length > TRANSLATE_MIN_EXCLUSIVE
  );
}

/** Whether an image clip's content names a stored image file, whose thumbnail can be fetched. */
export function hasStoredImage(clip: Pick<Clip, 'content_type' | 'content'>): boolean {
  return clip.content_type === 'image' && (clip.content ?? '').startsWith('images/');
}

/** The name shown beside an image: the last path segment of a stored image, else the whole content. */
export function imageName(content: string): string {
  if (!content.startsWith('images/')) return content;
  return content.slice(content.lastIndexOf('/') + 1);
}

/** `timeAgo` of the clip's time, or nothing for a time that cannot be read (it would throw). */
export function clipAge(createdAt: number | null | undefined): string {
  if (typeof createdAt !== 'number' || !Number.isFinite(createdAt)) return '';
  try {
    return timeAgo(createdAt);
  } catch {
    return '';
  }
}
