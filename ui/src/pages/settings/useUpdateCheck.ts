// The "Verifier" button: asks whether a newer release exists and only reports it; downloading and
// installing are the start-up task's.
import { useState } from 'react';
import { api, errorMessage } from '../../api/api';
import { showError } from '../../stores/toastStore';
import { toast } from './feedback';

export type UpdateStatus = 'idle' | 'checking' | 'current' | 'available' | 'error';

export interface UpdateCheck {
  status: UpdateStatus;
  version: string | null;
  /** Why the last check failed, kept on show under the row (the toast goes). */
  reason: string | null;
  checking: boolean;
  check: () => Promise<void>;
}

export function useUpdateCheck(): UpdateCheck {
  const [status, setStatus] = useState<UpdateStatus>('idle');
  const [version, setVersion] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const [reason, setReason] = useState<string | null>(null);

  const check = async () => {
    setChecking(true);
    setStatus('checking');
    setReason(null);
    try {
      const info = await api.checkForUpdate();
      if (info.error) {
        setStatus('error');
        setReason(info.error);
        showError(`MAJ: ${info.error}`);
      } else if (info.available && info.version) {
        setStatus('available');
        setVersion(info.version);
        toast(`Version ${info.version} disponible`);
      } else {
        setStatus('current');
        setVersion(null);
        toast('Brimel est a jour');
      }
    } catch (e) {
      setStatus('error');
      setReason(errorMessage(e));
      showError(`Verification MAJ: ${errorMessage(e)}`);
    } finally {
      setChecking(false);
    }
  };

  return { status, version, reason, checking, check };
}
