import { Search, Zap } from 'lucide-react';
import type { PaletteMode } from './paletteMode';

export interface OverlayEmptyProps {
  mode: PaletteMode;
  text: string;
  chipIsAll: boolean;
  allCount: number;
  onShowAll: () => void;
}

/** What the list shows when the mode has no rows, with a way back to every type. */
export function OverlayEmpty({ mode, text, chipIsAll, allCount, onShowAll }: OverlayEmptyProps) {
  if (mode !== 'search') {
    return (
      <div className="flex flex-col items-center gap-2 py-8 text-[12px] text-text-muted">
        <Zap size={18} />
        {mode === 'shortcut' ? '/uuid · /date · /time · /ts' : '>settings · >export · >lock · >update'}
      </div>
    );
  }
  const link = 'text-[11px] text-accent hover:underline';
  return (
    <div className="flex flex-col items-center gap-2 py-8 text-[12px] text-text-muted">
      <Search size={18} />
      {text !== '' ? 'Aucun resultat' : 'Aucun clip'}
      {text !== '' && !chipIsAll && allCount > 0 && (
        <button type="button" className={link} onClick={onShowAll}>
          {`Voir ${allCount} resultat${allCount > 1 ? 's' : ''} dans tous les types`}
        </button>
      )}
      {text === '' && !chipIsAll && (
        <button type="button" className={link} onClick={onShowAll}>
          Voir tous les clips
        </button>
      )}
    </div>
  );
}
