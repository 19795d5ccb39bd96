// The credentials tab while locked: the master password, typed twice when none exists yet, sent as
// typed (never trimmed). The native vault answers true or false; a failed call is no refusal.
import { Lock } from 'lucide-react';
import { useRef, useState, type FormEvent } from 'react';
import { api } from '../../api/api';
import { primaryButtonClass } from '../../lib/formStyles';
import { cn } from '../../lib/ui';
import { CredentialPasswordField } from './CredentialPasswordField';
import { useHasMasterPassword } from './credentialMaster';

export const WRONG_MASTER_TEXT = 'Mot de passe incorrect.';
export const UNLOCK_FAILED_TEXT = 'Erreur lors du deverrouillage.';
export const MASTER_MISMATCH_TEXT = 'Les mots de passe ne correspondent pas.';

export function CredentialUnlock({ onUnlocked }: { onUnlocked: () => void }) {
  const [hasMaster, markMasterSet] = useHasMasterPassword();
  const [master, setMaster] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [unlocking, setUnlocking] = useState(false);
  const [shown, setShown] = useState(false);
  const busy = useRef(false);
  const first = hasMaster === false;

  const submit = async (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    const form = e.currentTarget;
    if (master === '' || hasMaster === null || busy.current) return;
    if (first && confirmation !== master) {
      setError(MASTER_MISMATCH_TEXT);
      return;
    }
    busy.current = true;
    setUnlocking(true);
    setError(null);
    try {
      if ((await api.vaultUnlock(master)) === true) {
        // The page keeps no copy of a password it has handed over: neither the fields nor the state.
        form.reset();
        setMaster('');
        setConfirmation('');
        onUnlocked();
      } else {
        setError(WRONG_MASTER_TEXT);
        // Only an existing master password refuses anything.
        markMasterSet();
      }
    } catch {
      setError(UNLOCK_FAILED_TEXT);
    } finally {
      busy.current = false;
      setUnlocking(false);
    }
  };

  return (
    <div data-testid="credentials-locked" className="flex h-full flex-col items-center justify-center gap-4 p-6 text-center">
      <div className="flex h-14 w-14 items-center justify-center rounded-2xl bg-accent/10 text-accent">
        <Lock size={24} />
      </div>
      <div>
        <h2 className="text-[15px] font-semibold text-text-primary">Coffre chiffre</h2>
        <p className="mt-1 text-[12px] text-text-muted">
          {first
            ? 'Choisissez le mot de passe maitre qui chiffrera vos credentials.'
            : 'Entrez le mot de passe maitre pour acceder a vos credentials.'}
        </p>
      </div>
      <form onSubmit={(e) => void submit(e)} className="flex w-full max-w-[320px] flex-col gap-2">
        {error !== null && (
          <div
            data-testid="unlock-error"
            className="rounded-md border border-red-500/30 bg-red-500/10 px-3 py-2 text-center text-[12px] text-red-400"
          >
            {error}
          </div>
        )}
        <CredentialPasswordField
          testId="master-password"
          placeholder="Mot de passe maitre"
          shown={shown}
          autoFocus
          onChange={setMaster}
          onToggleShown={() => setShown((s) => !s)}
        />
        {first && (
          <CredentialPasswordField
            testId="master-password-confirm"
            placeholder="Confirmer le mot de passe maitre"
            shown={shown}
            onChange={setConfirmation}
          />
        )}
        <button
          type="submit"
          data-testid="unlock-submit"
          disabled={unlocking || master === '' || hasMaster === null}
          className={cn(primaryButtonClass, 'justify-center py-2 text-[13px]')}
        >
          {unlocking ? 'Deverrouillage...' : 'Deverrouiller'}
        </button>
      </form>
    </div>
  );
}
