import { useState } from 'react';
import { api } from '../../api/api';

export interface OnboardingProps {
  onDone: () => void;
}

/** First-run modal; finishing it records that it was seen, so the next start skips it. */
export function Onboarding({ onDone }: OnboardingProps) {
  const [finishing, setFinishing] = useState(false);
  const finish = async () => {
    setFinishing(true);
    await api.setSetting('onboarding_done', 'true').catch(() => undefined);
    setFinishing(false);
    onDone();
  };
  return (
    <div data-testid="onboarding" className="fixed inset-0 z-50 flex items-center justify-center bg-black/60">
      <div className="w-[420px] rounded-xl border border-border bg-surface p-6 text-center">
        <h2 className="mb-4 text-[16px] font-semibold text-text-primary">Bienvenue</h2>
        <button
          type="button"
          disabled={finishing}
          onClick={() => void finish()}
          className="rounded-md bg-accent px-4 py-1.5 text-[13px] text-white hover:bg-accent-hover disabled:opacity-50"
        >
          {finishing ? 'Demarrage...' : 'Commencer'}
        </button>
      </div>
    </div>
  );
}
