import { ExternalLink } from 'lucide-react';
import type { ReactNode } from 'react';

function KeyHint({ children }: { children: ReactNode }) {
  return <kbd className="rounded border border-border bg-surface-elevated px-1 font-mono text-[10px] text-text-secondary">{children}</kbd>;
}

export function OverlayFooter({ actionMode, onOpenFull }: { actionMode: boolean; onOpenFull: () => void }) {
  return (
    <div className="flex items-center gap-3 border-t border-border px-3 py-1.5 text-[10px] text-text-muted">
      <span>
        <KeyHint>↑↓</KeyHint> nav
      </span>
      <span>
        <KeyHint>↵</KeyHint> {actionMode ? 'action' : 'coller'}
      </span>
      <span>
        <KeyHint>Esc</KeyHint> fermer
      </span>
      <span className="opacity-60">/ snippets · &gt; actions</span>
      <button type="button" onClick={onOpenFull} className="ml-auto flex items-center gap-1 hover:text-accent">
        <ExternalLink size={11} />
        Brimel complet
      </button>
    </div>
  );
}
