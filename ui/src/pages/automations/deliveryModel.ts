// How the delivery journal reads: status badges, the subtitle, which entries can be retried, and
// the French age of an entry.
import { formatDistance } from 'date-fns';
import { fr } from 'date-fns/locale/fr';
import type { DeliveryStats } from '../../api/types';
import type { Tint } from './Badge';
import { countText } from './countText';

export const DELIVERY_STATUSES: Readonly<Record<string, { label: string; tint: Tint }>> = {
  pending: { label: 'En attente', tint: 'amber' },
  delivered: { label: 'Livre', tint: 'accent' },
  dead: { label: 'Echec (DLQ)', tint: 'red' },
};

/** A status the table does not know shows its own text, amber. */
export function statusBadge(status: string): { label: string; tint: Tint } {
  return Object.prototype.hasOwnProperty.call(DELIVERY_STATUSES, status)
    ? DELIVERY_STATUSES[status]
    : { label: status, tint: 'amber' };
}

/** Only what has not been delivered can be sent again. */
export function canRetry(status: string): boolean {
  return status === 'dead' || status === 'pending';
}

/** The counters cover the whole journal; before any load has succeeded only the list is known. */
export function deliveriesSubtitle(loading: boolean, stats: DeliveryStats | null, listed: number): string {
  if (loading) return 'Chargement...';
  if (stats) return `${stats.pending} en attente, ${stats.dead} en DLQ, ${stats.delivered} livrees`;
  return countText(listed, 'entree');
}

/** "il y a 5 minutes": the time since `createdAt`, in French. */
export function deliveryAge(createdAt: number, now = Date.now()): string {
  return `il y a ${formatDistance(createdAt, now, { locale: fr })}`;
}
