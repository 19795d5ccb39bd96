// The user's webhooks: every new clip is posted natively to each active one.
import { Webhook as WebhookIcon } from 'lucide-react';
import { api } from '../../api/api';
import { countText } from './countText';
import { afterSuccess, confirmThen } from './listActions';
import { SwitchCard } from './SwitchCard';
import { TabEmpty, TabHeader, TabLoading, TabNote } from './TabLayout';
import { useLoadedList } from './useLoadedList';
import { WebhookAddForm } from './WebhookAddForm';

export function WebhooksTab() {
  const webhooks = useLoadedList(api.getWebhooks);
  return (
    <div data-testid="webhooks-tab" className="flex flex-col gap-4">
      <TabHeader title="Webhooks" subtitle={webhooks.loading ? 'Chargement...' : countText(webhooks.items.length, 'webhook')} />
      <TabNote>
        Chaque webhook recoit un POST JSON
        <code className="mx-1.5 rounded bg-surface-elevated px-1.5 py-px font-mono text-[11px] text-accent-secondary">
          {'{ content, content_type, clip_id, timestamp }'}
        </code>
        avec retry automatique (5 tentatives). Voir l'onglet Livraisons pour le DLQ.
      </TabNote>
      {webhooks.loading ? (
        <TabLoading />
      ) : webhooks.items.length === 0 ? (
        <TabEmpty icon={WebhookIcon} iconSize={28}>
          <p>Aucun webhook configure.</p>
        </TabEmpty>
      ) : (
        <div className="flex max-w-[672px] flex-col gap-2">
          {webhooks.items.map((hook) => (
            <SwitchCard
              key={hook.id}
              testId={`webhook-card-${hook.id}`}
              name={hook.name}
              active={hook.is_active}
              onToggle={(active) => afterSuccess(api.toggleWebhook(hook.id, active), () => webhooks.patch(hook.id, { is_active: active }))}
              onDelete={() => confirmThen('Supprimer ce webhook ?', () => api.deleteWebhook(hook.id), () => webhooks.remove(hook.id))}
            >
              <span className="truncate text-[13px] font-medium text-text-primary">{hook.name}</span>
              <span className="truncate font-mono text-[11px] text-text-muted">{hook.url}</span>
            </SwitchCard>
          ))}
        </div>
      )}
      <WebhookAddForm onAdded={webhooks.append} />
    </div>
  );
}
