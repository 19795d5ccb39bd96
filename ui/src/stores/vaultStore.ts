// The page's view of the master-password vault. Only as fresh as its own calls: the native vault
// can be locked or unlocked elsewhere (the credentials tab, the end of the process).
import { create } from 'zustand';
import { api, type CredentialInput } from '../api/api';
import type { Credential } from '../api/types';

interface VaultState {
  isUnlocked: boolean;
  credentials: Credential[];
  isLoading: boolean;
  unlock: (masterPassword: string) => Promise<boolean>;
  lock: () => Promise<void>;
  fetchCredentials: (projectId?: string | null) => Promise<void>;
  saveCredential: (credential: CredentialInput) => Promise<void>;
  deleteCredential: (id: string) => Promise<void>;
}

export const useVaultStore = create<VaultState>()((set) => ({
  isUnlocked: false,
  credentials: [],
  isLoading: false,
  unlock: async (masterPassword) => {
    try {
      const ok = (await api.vaultUnlock(masterPassword)) === true;
      if (ok) set({ isUnlocked: true });
      return ok;
    } catch (e) {
      console.error('[vault] unlock error:', e);
      return false;
    }
  },
  lock: async () => {
    try {
      await api.vaultLock();
    } catch (e) {
      console.error('[vault] lock error:', e);
    }
    // Locked whatever the command said: the page must never believe a vault is open.
    set({ isUnlocked: false, credentials: [] });
  },
  fetchCredentials: async (projectId) => {
    set({ isLoading: true });
    try {
      set({ credentials: await api.vaultGetCredentials(projectId ?? null), isLoading: false });
    } catch (e) {
      console.error('[vault] fetchCredentials error:', e);
      set({ isLoading: false });
    }
  },
  saveCredential: async (credential) => {
    await api.vaultSaveCredential(credential);
    set({ credentials: await api.vaultGetCredentials(credential.project_id ?? null) });
  },
  deleteCredential: async (id) => {
    await api.vaultDeleteCredential(id);
    set((state) => ({ credentials: state.credentials.filter((c) => c.id !== id) }));
  },
}));
