// Help shown by the top bar's popover, one entry per page.
import type { PageId } from '../lib/ui';

export interface PageTips {
  title: string;
  tips: readonly string[];
}

export const pageTips: Record<PageId, PageTips> = {
  clips: {
    title: 'Historique — prise en main',
    tips: [
      'Survolez un clip pour voir les actions : copier, epingler, assigner, Discord, Notion, traduire.',
      'Cliquez sur un clip pour ouvrir le detail complet a droite.',
      'Ctrl+K pour focuser la recherche instantanement.',
      "L'icone etoile epingle le clip dans la section Epingles.",
      'Les chips de filtre affichent le nombre de clips par type.',
      "Les clips en rouge sont des secrets — cliquez l'oeil pour reveler.",
    ],
  },
  pinned: {
    title: 'Epingles — snippets permanents',
    tips: [
      'Les clips epingles ne sont jamais supprimes par le nettoyage automatique.',
      'Utilisez les epingles pour vos snippets de code, templates, prompts recurrents.',
      'Touches 1–9 pour copier directement les 9 premiers epingles.',
    ],
  },
  vault: {
    title: 'Coffre — snippets et credentials chiffres',
    tips: [
      'Onglet Snippets : templates de texte avec raccourcis (/nom) pour Quick Paste.',
      'Onglet Credentials : chiffrement AES-256, mot de passe maitre requis.',
      'Tapez /nom dans Quick Paste (Ctrl+Shift+Space) pour coller un snippet.',
      'Sans le mot de passe maitre, les donnees sont illisibles.',
    ],
  },
  stats: {
    title: 'Statistiques — analyse de productivite',
    tips: [
      'Visualisez vos patterns de copier-coller sur 7 jours.',
      'Les types de contenu les plus frequents revelent vos habitudes.',
      'Score de productivite base sur volume, diversite et frequence.',
    ],
  },
  projects: {
    title: 'Projets — organisation par contexte',
    tips: [
      "Glissez un clip depuis l'historique et deposez-le sur un projet dans la sidebar.",
      'Cliquez un projet pour voir ses derniers clips et ses statistiques.',
      "La couleur de chaque projet s'affiche sur les clips dans l'historique.",
    ],
  },
  automations: {
    title: 'Automations — regles et webhooks',
    tips: [
      'Les Regles classifient automatiquement les clips via regex.',
      'Une regle peut assigner un projet, envoyer sur Discord/Notion, ou definir une expiration.',
      'Les Webhooks permettent a des apps externes de pousser des clips (port 47891).',
    ],
  },
  settings: {
    title: 'Parametres — configuration',
    tips: [
      'Changez le raccourci global (defaut Ctrl+Shift+Space).',
      'Activez Auto-Paste pour coller automatiquement apres selection dans Quick Paste.',
      'Configurez Claude API pour la classification IA et la traduction.',
      "La synchro Supabase partage l'historique entre machines.",
    ],
  },
};
