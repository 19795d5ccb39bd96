// The strip that invites the user to set up AI, shown while neither Claude nor an Ollama server
// of the user's own is configured.
import { X, Zap } from 'lucide-react';
import { useEffect, useState } from 'react';
import { api } from '../../api/api';

/** `ollama_url` as a new database holds it: the stock local server, which says nothing of the user. */
export const DEFAULT_OLLAMA_URL = 'http://127.0.0.1:11434';

/** A setting's answer, or null when it could not be read. */
type Read = { value: string | null } | null;

const read = (key: string): Promise<Read> => api.getSetting(key).then((value) => ({ value }), () => null);
const filled = (r: Read): r is { value: string } => (r?.value ?? '').trim() !== '';

/** Whether AI counts as configured; a Claude key that cannot be read counts as missing. */
export async function aiConfigured(): Promise<boolean> {
  const claude = await read('claude_api_key');
  const ollama = await read('ollama_url');
  if (claude === null) return false;
  if (filled(claude)) return true;
  return filled(ollama) && ollama.value.trim() !== DEFAULT_OLLAMA_URL;
}

/** Decided once per mount; closing hides it until the page is mounted again. */
export function useAiBanner(): [boolean, () => void] {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    let live = true;
    void aiConfigured().then((configured) => {
      if (live) setShown(!configured);
    });
    return () => {
      live = false;
    };
  }, []);
  return [shown, () => setShown(false)];
}

export function AiBanner({ onClose }: { onClose: () => void }) {
  return (
    <div
      data-testid="ai-banner"
      className="flex shrink-0 items-center gap-2 border-b border-accent/30 bg-accent/10 px-4 py-2 text-[12px] text-text-secondary"
    >
      <Zap size={14} className="shrink-0 text-accent" />
      <p className="min-w-0 flex-1">
        <strong className="font-semibold text-text-primary">Configurez une clé Claude API</strong>
        {' pour activer la classification IA automatique et les résumés.'}
      </p>
      <button type="button" title="Fermer" onClick={onClose} className="text-text-muted hover:text-text-primary">
        <X size={13} />
      </button>
    </div>
  );
}
