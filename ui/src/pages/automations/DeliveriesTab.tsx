// The delivery journal: the newest entries and counters over the whole journal, read afresh when
// the tab is shown, on "Actualiser", after a retry and after a deletion (never by itself).
import { CircleCheck, CircleX, Clock, Inbox, RefreshCw, type LucideIcon } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../api/api';
import type { DeliveryStats, WebhookDelivery } from '../../api/types';
import { cn } from '../../lib/ui';
import { DeliveryCard } from './DeliveryCard';
import { deliveriesSubtitle } from './deliveryModel';
import { confirmThen } from './listActions';
import { TabEmpty, TabHeader, TabLoading, TabNote } from './TabLayout';

function Counter({ icon: Icon, className, text }: { icon: LucideIcon; className: string; text: string }) {
  return (
    <span className="flex items-center gap-1">
      <Icon size={12} className={className} />
      {text}
    </span>
  );
}

export function DeliveriesTab() {
  const [entries, setEntries] = useState<WebhookDelivery[]>([]);
  const [stats, setStats] = useState<DeliveryStats | null>(null);
  const [loading, setLoading] = useState(true);
  const [retryingId, setRetryingId] = useState<string | null>(null);
  // Only the latest load may set the journal: an earlier one that answers later is older news.
  const latestLoad = useRef(0);

  const load = useCallback(() => {
    const mine = ++latestLoad.current;
    setLoading(true);
    Promise.all([api.getWebhookDeliveries(), api.getWebhookDeliveryStats()])
      .then(([list, counts]) => {
        if (mine !== latestLoad.current) return;
        setEntries(list);
        setStats(counts);
      }, () => undefined)
      .finally(() => mine === latestLoad.current && setLoading(false));
  }, []);

  useEffect(() => {
    load();
    return () => {
      latestLoad.current++;
    };
  }, [load]);

  const retry = (id: string) => {
    setRetryingId(id);
    api
      .retryWebhookDelivery(id)
      .then(load, () => undefined)
      .finally(() => setRetryingId((current) => (current === id ? null : current)));
  };

  return (
    <div data-testid="deliveries-tab" className="flex flex-col gap-4">
      <TabHeader
        title="Livraisons"
        subtitle={deliveriesSubtitle(loading, stats, entries.length)}
        action={
          <button
            type="button"
            data-testid="deliveries-refresh"
            disabled={loading}
            onClick={load}
            className="flex shrink-0 items-center gap-1.5 rounded-md border border-border px-3 py-1.5 text-[12px] text-text-secondary transition-colors hover:bg-surface-elevated hover:text-text-primary disabled:cursor-not-allowed disabled:opacity-50"
          >
            <RefreshCw size={13} className={cn(loading && 'animate-spin')} />
            Actualiser
          </button>
        }
      />
      <TabNote>Journal at-least-once SQLite (ADR-019). Backoff : 30s, 2m, 10m, 1h. Discord reste hors DLQ.</TabNote>
      {loading ? (
        <TabLoading />
      ) : entries.length === 0 ? (
        <TabEmpty icon={Inbox} iconSize={32}>
          <p>Aucune livraison enregistree.</p>
        </TabEmpty>
      ) : (
        <div className="flex max-w-[768px] flex-col gap-2">
          {entries.map((d) => (
            <DeliveryCard
              key={d.id}
              delivery={d}
              retrying={retryingId === d.id}
              onRetry={() => retry(d.id)}
              onDelete={() => confirmThen('Supprimer cette livraison du journal ?', () => api.deleteWebhookDelivery(d.id), load)}
            />
          ))}
        </div>
      )}
      {stats && !loading && (
        <div data-testid="delivery-counters" className="flex items-center gap-4 text-[11px] text-text-muted">
          <Counter icon={Clock} className="text-amber-400" text={`${stats.pending} pending`} />
          <Counter icon={CircleCheck} className="text-accent" text={`${stats.delivered} delivered`} />
          <Counter icon={CircleX} className="text-red-400" text={`${stats.dead} dead`} />
        </div>
      )}
    </div>
  );
}
