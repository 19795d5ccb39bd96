// Places a fixed popup under (or, without room there, above) the element it belongs to, inside the
// window: drawn on the document's body, it is over every row, column and panel of the page.
import { useLayoutEffect, useState, type CSSProperties, type RefObject } from 'react';

/** The popup keeps this far from the window's edges. */
export const WINDOW_MARGIN_PX = 8;
const GAP_PX = 4;

export interface PopupSize {
  width: number;
  height: number;
}

/**
 * The top left corner of a popup of `size` beside `anchor`: under it, its right edge on the
 * anchor's right edge (or its left edge on the anchor's left edge), moved to stay in the window.
 */
export function anchoredPlace(
  anchor: Pick<DOMRect, 'top' | 'bottom' | 'left' | 'right'>,
  size: PopupSize,
  view: PopupSize,
  align: 'left' | 'right' = 'right',
): { left: number; top: number } {
  const clamp = (value: number, max: number) => Math.max(WINDOW_MARGIN_PX, Math.min(value, max));
  const left = clamp(align === 'right' ? anchor.right - size.width : anchor.left, view.width - WINDOW_MARGIN_PX - size.width);
  const below = anchor.bottom + GAP_PX;
  const fitsBelow = below + size.height <= view.height - WINDOW_MARGIN_PX;
  const above = anchor.top - GAP_PX - size.height;
  const top = fitsBelow || above < WINDOW_MARGIN_PX ? clamp(below, view.height - WINDOW_MARGIN_PX - size.height) : above;
  return { left, top };
}

/**
 * The style of a fixed popup `popup` beside `anchor` while `open`, measured before it is painted
 * and again when the window is resized or anything scrolls under it.
 */
export function useAnchoredPosition(
  anchor: RefObject<HTMLElement>,
  popup: RefObject<HTMLElement>,
  open: boolean,
  align: 'left' | 'right' = 'right',
): CSSProperties {
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);

  useLayoutEffect(() => {
    if (!open) {
      setPlace(null);
      return;
    }
    const measure = () => {
      const a = anchor.current;
      const p = popup.current;
      if (!a || !p) return;
      const view = { width: window.innerWidth, height: window.innerHeight };
      setPlace(anchoredPlace(a.getBoundingClientRect(), { width: p.offsetWidth, height: p.offsetHeight }, view, align));
    };
    measure();
    window.addEventListener('resize', measure);
    window.addEventListener('scroll', measure, true);
    return () => {
      window.removeEventListener('resize', measure);
      window.removeEventListener('scroll', measure, true);
    };
  }, [anchor, popup, open, align]);

  return {
    position: 'fixed',
    left: place?.left ?? 0,
    top: place?.top ?? 0,
    maxHeight: `calc(100vh - ${2 * WINDOW_MARGIN_PX}px)`,
    // Unplaced for its first measure: never seen at the corner.
    visibility: place ? undefined : 'hidden',
  };
}
