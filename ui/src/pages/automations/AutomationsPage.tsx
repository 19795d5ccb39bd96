// The automations page: rules, webhooks and the delivery journal, one tab at a time. Only the
// current tab exists, so each one reads its data afresh whenever it is chosen.
import { Inbox, Webhook, Zap, type LucideIcon } from 'lucide-react';
import { useState } from 'react';
import { cn } from '../../lib/ui';
import { DeliveriesTab } from './DeliveriesTab';
import { TriggersTab } from './TriggersTab';
import { WebhooksTab } from './WebhooksTab';

export type AutomationsTab = 'rules' | 'webhooks' | 'deliveries';

const TABS: readonly { id: AutomationsTab; icon: LucideIcon; label: string; view: () => JSX.Element }[] = [
  { id: 'rules', icon: Zap, label: 'Triggers', view: () => <TriggersTab /> },
  { id: 'webhooks', icon: Webhook, label: 'Webhooks', view: () => <WebhooksTab /> },
  { id: 'deliveries', icon: Inbox, label: 'Livraisons', view: () => <DeliveriesTab /> },
];

export function AutomationsPage() {
  const [tab, setTab] = useState<AutomationsTab>('rules');
  const current = TABS.find((t) => t.id === tab) ?? TABS[0];
  return (
    <section data-testid="automations-page" data-page="automations" className="flex h-full min-h-0 flex-col">
      <div role="tablist" className="flex shrink-0 gap-1 border-b border-border px-4">
        {TABS.map(({ id, icon: Icon, label }) => (
          <button
            key={id}
            type="button"
            role="tab"
            data-testid={`automations-tab-${id}`}
            aria-selected={id === tab}
            onClick={() => setTab(id)}
            className={cn(
              '-mb-px flex items-center gap-1.5 border-b-2 px-3 py-2.5 text-[13px] transition-colors',
              id === tab ? 'border-accent text-text-primary' : 'border-transparent text-text-muted hover:text-text-secondary',
            )}
          >
            <Icon size={14} />
            {label}
          </button>
        ))}
      </div>
      <div key={tab} className="min-h-0 flex-1 overflow-y-auto p-5">
        {current.view()}
      </div>
    </section>
  );
}
