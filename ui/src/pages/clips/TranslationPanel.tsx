// The translation shown under a clip card's badges.
import { Copy } from 'lucide-react';
import { copySilently } from './copySilently';
import type { ShownTranslation } from './useClipTranslation';

export function TranslationPanel({ translation }: { translation: ShownTranslation }) {
  return (
    <div
      data-testid="translation-panel"
      onClick={(e) => e.stopPropagation()}
      className="mt-2 rounded-md border border-accent-secondary/20 bg-accent-secondary/5 px-2.5 py-2"
    >
      <div className="mb-1 flex items-center justify-between gap-2">
        <span className="text-[10px] font-medium uppercase tracking-wide text-accent-secondary">
          {'Traduit depuis '}
          {translation.lang.toUpperCase()}
          {' vers FR'}
        </span>
        <button
          type="button"
          title="Copier"
          aria-label="Copier"
          data-testid="translation-copy"
          onClick={() => copySilently(translation.text)}
          className="text-text-muted transition-colors hover:text-accent-secondary"
        >
          <Copy size={11} />
        </button>
      </div>
      <p className="whitespace-pre-wrap break-all text-xs text-text-primary">{translation.text}</p>
    </div>
  );
}
