import { useEffect, useRef } from 'react';
import { api } from '../api/api';
import type { PageId } from '../lib/ui';
import { truncateText } from '../lib/ui';
import { useClipStore } from '../stores/clipStore';

export interface QuickPasteOverlayProps {
  open: boolean;
  onClose: () => void;
  onCopied: () => void;
  onNavigate: (page: PageId) => void;
  onDismissWithoutHide: () => void;
  autoPaste?: boolean;
  onAutoPasteChange: (value: boolean) => void;
}

const CLOSE_AFTER_COPY_MS = 300;
const SHOWN_CLIPS = 9;

/** The palette over the window: choose a recent text clip to copy it; Escape closes. */
export function QuickPasteOverlay({ open, onClose, onCopied }: QuickPasteOverlayProps) {
  const clips = useClipStore((s) => s.clips);
  const closeTimer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(closeTimer.current), []);

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        onClose();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, onClose]);

  if (!open) return null;

  const copy = async (content: string) => {
    try {
      await api.copyToClipboard(content);
    } catch {
      return;
    }
    onCopied();
    closeTimer.current = setTimeout(onClose, CLOSE_AFTER_COPY_MS);
  };

  const texts = clips.filter((c) => c.content_type !== 'image').slice(0, SHOWN_CLIPS);
  return (
    <div data-testid="quick-paste-overlay" className="fixed inset-0 z-50 flex items-start justify-center bg-black/60 pt-24" onClick={onClose}>
      <div className="w-[560px] rounded-xl border border-border bg-surface p-3" onClick={(e) => e.stopPropagation()}>
        <h2 className="mb-2 px-1 text-[13px] font-semibold text-text-primary">Quick Paste</h2>
        <ul className="flex flex-col gap-0.5">
          {texts.map((clip) => (
            <li key={clip.id}>
              <button
                type="button"
                onClick={() => void copy(clip.content)}
                className="w-full truncate rounded-md px-2 py-1.5 text-left text-[13px] text-text-secondary hover:bg-surface-elevated hover:text-text-primary"
              >
                {truncateText(clip.content, 120)}
              </button>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}
