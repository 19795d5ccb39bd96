// One entry of the delivery journal: its status and attempts, where it goes, what went wrong.
import { RefreshCw, Trash2 } from 'lucide-react';
import type { WebhookDelivery } from '../../api/types';
import { Badge } from './Badge';
import { canRetry, deliveryAge, statusBadge } from './deliveryModel';
import { CardButton, cardClass } from './TabLayout';

export interface DeliveryCardProps {
  delivery: WebhookDelivery;
  retrying: boolean;
  onRetry: () => void;
  onDelete: () => void;
}

export function DeliveryCard({ delivery: d, retrying, onRetry, onDelete }: DeliveryCardProps) {
  const badge = statusBadge(d.status);
  return (
    <div data-testid={`delivery-card-${d.id}`} data-status={d.status} className={cardClass()}>
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <div className="flex flex-wrap items-center gap-x-2 gap-y-1 text-[11px] text-text-secondary">
          <Badge tint={badge.tint}>{badge.label}</Badge>
          <span>
            tentative {d.attempt}/{d.maxAttempts}
          </span>
          {d.statusCode !== null && <span className="font-mono">HTTP {d.statusCode}</span>}
          <span className="text-text-muted">{deliveryAge(d.createdAt)}</span>
        </div>
        <span className="truncate font-mono text-[11px] text-text-muted">{d.url}</span>
        {d.errorMessage && <span className="truncate text-[11px] text-red-400">{d.errorMessage}</span>}
        {d.clipId && <span className="font-mono text-[10px] text-text-muted">clip: {d.clipId.slice(0, 8)}...</span>}
      </div>
      {canRetry(d.status) && (
        <CardButton
          icon={RefreshCw}
          testId="retry-button"
          title="Relancer"
          disabled={retrying}
          spinning={retrying}
          onClick={onRetry}
          className="hover:text-accent"
        />
      )}
      <CardButton icon={Trash2} testId="delete-button" title="Supprimer" onClick={onDelete} className="hover:text-red-400" />
    </div>
  );
}
