// The commands of the overlay's ">" mode, and which of them a typed text keeps.
import type { PageId } from '../lib/ui';

export type ActionCategory = 'navigation' | 'data' | 'vault' | 'system';

export interface PaletteAction {
  id: string;
  label: string;
  hint: string;
  keywords: readonly string[];
  category: ActionCategory;
  navigateTo?: PageId;
}

export const PALETTE_ACTIONS: readonly PaletteAction[] = [
  { id: 'open-clips', label: 'Ouvrir historique', hint: '>clips', keywords: ['historique', 'home', 'accueil'], category: 'navigation', navigateTo: 'clips' },
  { id: 'open-vault', label: 'Ouvrir coffre', hint: '>vault', keywords: ['coffre', 'snippets', 'credentials'], category: 'navigation', navigateTo: 'vault' },
  { id: 'open-settings', label: 'Ouvrir parametres', hint: '>settings', keywords: ['parametres', 'config', 'preferences'], category: 'navigation', navigateTo: 'settings' },
  { id: 'open-automations', label: 'Ouvrir automations', hint: '>automations', keywords: ['regles', 'webhooks', 'rules'], category: 'navigation', navigateTo: 'automations' },
  { id: 'open-stats', label: 'Ouvrir statistiques', hint: '>stats', keywords: ['stats', 'analytique', 'graphiques'], category: 'navigation', navigateTo: 'stats' },
  { id: 'export', label: 'Exporter historique JSON', hint: '>export', keywords: ['backup', 'json', 'sauvegarde'], category: 'data' },
  { id: 'paste-last', label: 'Coller le dernier clip', hint: '>paste', keywords: ['dernier', 'last', 'recent'], category: 'data' },
  { id: 'new-project', label: 'Nouveau projet', hint: '>project', keywords: ['projet', 'folder', 'dossier'], category: 'data', navigateTo: 'projects' },
  { id: 'lock-vault', label: 'Verrouiller le coffre', hint: '>lock', keywords: ['verrou', 'lock', 'securite'], category: 'vault' },
  { id: 'unlock-vault', label: 'Deverrouiller le coffre', hint: '>unlock', keywords: ['deverrou', 'unlock', 'mot de passe'], category: 'vault', navigateTo: 'vault' },
  { id: 'toggle-auto-paste', label: 'Basculer auto-paste', hint: '>autopaste', keywords: ['auto', 'paste', 'coller'], category: 'system' },
  { id: 'check-updates', label: 'Verifier les mises a jour', hint: '>update', keywords: ['maj', 'version', 'updater'], category: 'system' },
];

/** The actions a typed text keeps, in table order; the hint is never compared. */
export function matchActions(text: string): PaletteAction[] {
  const term = text.replace(/^>/, '').trim().toLowerCase();
  if (term === '') return [...PALETTE_ACTIONS];
  return PALETTE_ACTIONS.filter(
    (a) =>
      a.id.includes(term) ||
      a.id.replace(/-/g, ' ').includes(term) ||
      a.label.toLowerCase().includes(term) ||
      a.keywords.some((k) => k.includes(term) || term.includes(k)),
  );
}
