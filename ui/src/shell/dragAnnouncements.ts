// What the drag and drop kit reads out to a screen reader, in French and with the clip's first
// words (the kit's own texts are English and name the raw ids).
import type { Announcements, ScreenReaderInstructions } from '@dnd-kit/core';
import type { Clip } from '../api/types';
import { truncateText } from '../lib/ui';
import { useProjectStore } from '../stores/projectStore';

/** How many words of a clip are read out, and at most how many characters. */
const WORDS = 6;
const MAX_CHARS = 40;

/** The clip as it is read out: its first words; a secret's content never. */
export function clipWords(clip: Clip | undefined): string {
  if (!clip) return 'clip';
  if (clip.is_secret) return 'clip secret';
  if (clip.content_type === 'image') return 'image';
  const words = (clip.content ?? '').trim().split(/\s+/).slice(0, WORDS).join(' ');
  return words === '' ? 'clip vide' : `clip "${truncateText(words, MAX_CHARS)}"`;
}

function projectName(id: string | number): string {
  const project = useProjectStore.getState().projects.find((p) => p.id === id);
  return project?.name ?? (id === 'inbox' ? 'Inbox' : 'inconnu');
}

type Item = { data: { current?: Record<string, unknown> } };
const clipOf = (active: Item): Clip | undefined => active.data.current?.clip as Clip | undefined;
const capital = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

export const dragAnnouncements: Announcements = {
  onDragStart: ({ active }) => `${capital(clipWords(clipOf(active)))} saisi.`,
  onDragOver: ({ active, over }) =>
    over
      ? `${capital(clipWords(clipOf(active)))} au-dessus du projet "${projectName(over.id)}".`
      : `${capital(clipWords(clipOf(active)))} hors des projets.`,
  onDragEnd: ({ active, over }) =>
    over
      ? `${capital(clipWords(clipOf(active)))} depose sur le projet "${projectName(over.id)}".`
      : `${capital(clipWords(clipOf(active)))} relache hors des projets.`,
  onDragCancel: ({ active }) => `Deplacement du ${clipWords(clipOf(active))} annule.`,
};

export const dragInstructions: ScreenReaderInstructions = {
  draggable: "Glissez le clip avec la souris sur un projet de la barre laterale pour l'y ranger.",
};
