// The snippet lists the vault page and the quick-paste overlay show, kept while the native
// revision stays the same: a vault of thousands is read once, not at every visit and opening.
// Without a revision (its read failed or answered nothing) each read goes to the native side.
import { api } from '../api/api';
import type { VaultItem } from '../api/types';

// null: every folder, in the native order (by folder, then most recently updated).
type ListKey = string | null;

let keptRevision: string | null = null;
let kept = new Map<ListKey, VaultItem[]>();

async function currentRevision(): Promise<string | null> {
  try {
    const revision = await api.getVaultRevision();
    return typeof revision === 'string' ? revision : null;
  } catch {
    return null;
  }
}

/** The snippets of `folder` (of every folder for null), as get_vault_items answers them. */
export async function readSnippets(folder: ListKey): Promise<VaultItem[]> {
  const revision = await currentRevision();
  if (revision !== keptRevision) {
    keptRevision = revision;
    kept = new Map();
  }
  if (revision === null) return api.getVaultItems(folder);
  // A folder's items are a run of the whole list, in the same order.
  const whole = folder === null ? undefined : kept.get(null)?.filter((item) => item.folder === folder);
  const known = kept.get(folder) ?? whole;
  if (known) {
    kept.set(folder, known);
    return known;
  }
  const read = await api.getVaultItems(folder);
  // Read under this revision or later: kept only while no newer revision was seen meanwhile.
  if (keptRevision === revision && Array.isArray(read)) kept.set(folder, read);
  return read;
}

/** Forgets every kept list, as a new page would start. */
export function forgetSnippets(): void {
  keptRevision = null;
  kept = new Map();
}
