// One stored credential. Its password is fetched only on a copy and goes straight to the
// clipboard: the page never shows it and never keeps it.
import { Check, Copy, Globe, KeyRound, Trash2, User } from 'lucide-react';
import { useRef, useState } from 'react';
import { api } from '../../api/api';
import type { Credential } from '../../api/types';
import { copyThroughNative } from '../../lib/nativeCopy';
import { cn } from '../../lib/ui';
import { useTimedStatus } from '../clips/useTimedStatus';
import { credentialUrlShown, isVaultLocked } from './credentialFields';

const COPIED_MS = 2000;

export interface CredentialCardProps {
  cred: Credential;
  onDelete: () => void;
  /** The native vault turned out locked: the tab asks for the master password again. */
  onLocked: () => void;
}

export function CredentialCard({ cred, onDelete, onLocked }: CredentialCardProps) {
  const [busy, setBusy] = useState(false);
  // Two clicks in one moment would both see the busy state as it was rendered.
  const fetching = useRef(false);
  const [copied, showCopied] = useTimedStatus(false);

  const copy = async () => {
    if (fetching.current) return;
    fetching.current = true;
    setBusy(true);
    try {
      await copyThroughNative(await api.vaultGetPassword(cred.id));
      showCopied(true, COPIED_MS);
    } catch (failure) {
      // Gone: nothing to copy and nothing to say.
      if (isVaultLocked(failure)) onLocked();
    } finally {
      fetching.current = false;
      setBusy(false);
    }
  };

  return (
    <div
      data-testid={`credential-card-${cred.id}`}
      className="group flex items-center gap-3 rounded-lg border border-border bg-surface px-3 py-2.5 transition-colors hover:border-accent/30"
    >
      <div className="flex h-8 w-8 shrink-0 items-center justify-center rounded-md bg-accent/10 text-accent">
        <KeyRound size={15} />
      </div>
      <div className="min-w-0 flex-1">
        <p data-testid="credential-line-label" className="truncate text-[13px] font-medium text-text-primary">
          {cred.label}
        </p>
        {(cred.username || cred.url) && (
          <div className="mt-0.5 flex min-w-0 items-center gap-3 text-[11px] text-text-muted">
            {cred.username && (
              <span data-testid="credential-line-username" className="flex min-w-0 items-center gap-1">
                <User size={11} className="shrink-0" />
                <span className="truncate">{cred.username}</span>
              </span>
            )}
            {cred.url && (
              <span data-testid="credential-line-url" className="flex shrink-0 items-center gap-1">
                <Globe size={11} className="shrink-0" />
                <span className="max-w-[160px] truncate">{credentialUrlShown(cred.url)}</span>
              </span>
            )}
          </div>
        )}
      </div>
      <div className="flex shrink-0 items-center gap-1 opacity-0 transition-opacity focus-within:opacity-100 group-hover:opacity-100">
        <button
          type="button"
          data-testid="credential-copy"
          title="Copier le mot de passe"
          disabled={busy}
          onClick={() => void copy()}
          className={cn(
            'flex items-center gap-1 rounded-md px-2 py-1 text-[11px] transition-colors hover:bg-surface-elevated disabled:opacity-50',
            copied ? 'text-accent' : 'text-text-secondary hover:text-text-primary',
          )}
        >
          {copied ? <Check size={12} /> : <Copy size={12} />}
          {copied ? 'Copie' : 'Copier'}
        </button>
        <button
          type="button"
          data-testid="credential-delete"
          title="Supprimer"
          onClick={onDelete}
          className="flex h-7 w-7 items-center justify-center rounded-md text-text-muted transition-colors hover:bg-surface-elevated hover:text-red-400"
        >
          <Trash2 size={13} />
        </button>
      </div>
    </div>
  );
}
