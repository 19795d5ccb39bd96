// The credentials tab. It starts locked every time it is shown, whatever the native vault holds,
// and locks again as soon as the native vault does (by inactivity or the lock action), or at the
// latest when a copy or a save finds it locked. The list itself needs no key; copies and saves do.
import { KeyRound, Plus } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../api/api';
import { useVaultLockedEvent } from '../../api/events';
import type { Credential } from '../../api/types';
import { countText } from '../automations/countText';
import { CredentialCard } from './CredentialCard';
import { isVaultLocked, type CredentialSave } from './credentialFields';
import { CredentialForm } from './CredentialForm';
import { CredentialUnlock } from './CredentialUnlock';
import { askConfirm } from '../../stores/confirmStore';

export function CredentialsTab() {
  const [unlocked, setUnlocked] = useState(false);
  const [credentials, setCredentials] = useState<Credential[]>([]);
  const [loading, setLoading] = useState(false);
  const [formOpen, setFormOpen] = useState(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // A failed read keeps the list as it was and says nothing.
  const load = useCallback(async () => {
    setLoading(true);
    try {
      const list = await api.vaultGetCredentials(null);
      if (mounted.current) setCredentials(list);
    } catch {
      // nothing to show
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, []);

  const relock = useCallback(() => {
    if (!mounted.current) return;
    setUnlocked(false);
    setFormOpen(false);
    setCredentials([]);
  }, []);
  useVaultLockedEvent(relock);

  const save = async (fields: CredentialSave) => {
    try {
      await api.vaultSaveCredential({ ...fields, project_id: null });
    } catch (failure) {
      if (isVaultLocked(failure)) relock();
      throw failure;
    }
    await load();
  };

  const remove = async (id: string) => {
    if (!(await askConfirm('Supprimer ce credential ?'))) return;
    api.vaultDeleteCredential(id).then(
      () => mounted.current && setCredentials((list) => list.filter((c) => c.id !== id)),
      () => undefined,
    );
  };

  if (!unlocked) {
    return (
      <CredentialUnlock
        onUnlocked={() => {
          setUnlocked(true);
          void load();
        }}
      />
    );
  }

  const openForm = () => setFormOpen(true);
  return (
    <div data-testid="credentials-tab" className="flex h-full min-h-0 flex-col">
      <div className="flex shrink-0 items-center justify-between gap-4 border-b border-border px-5 py-3">
        <div className="min-w-0">
          <h2 className="text-[15px] font-semibold text-text-primary">Credentials</h2>
          <p data-testid="credentials-count" className="mt-0.5 text-[12px] text-text-muted">
            {loading ? 'Chargement...' : countText(credentials.length, 'entree')}
          </p>
        </div>
        <button
          type="button"
          data-testid="credential-add"
          onClick={openForm}
          className="flex shrink-0 items-center gap-1.5 rounded-md bg-accent px-3 py-1.5 text-[12px] font-medium text-white transition-colors hover:bg-accent-hover"
        >
          <Plus size={13} />
          Ajouter
        </button>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto p-5">
        {loading ? (
          <p className="py-10 text-center text-[13px] text-text-muted">Chargement...</p>
        ) : credentials.length === 0 ? (
          <div data-testid="credentials-empty" className="flex flex-col items-center gap-2 py-10 text-center text-[13px] text-text-muted">
            <KeyRound size={32} className="opacity-20" />
            <p>Aucun credential enregistre.</p>
            <button type="button" onClick={openForm} className="text-[12px] text-accent hover:underline">
              Ajouter le premier
            </button>
          </div>
        ) : (
          <div className="flex max-w-[36rem] flex-col gap-2">
            {credentials.map((cred) => (
              <CredentialCard key={cred.id} cred={cred} onDelete={() => remove(cred.id)} onLocked={relock} />
            ))}
          </div>
        )}
      </div>
      {formOpen && <CredentialForm onSave={save} onClose={() => setFormOpen(false)} />}
    </div>
  );
}
