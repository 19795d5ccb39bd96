// The automations page: rules, webhooks and the delivery journal, one tab at a time. Only the
// current tab exists, so each one reads its data afresh whenever it is chosen.
import { Inbox, Webhook, Zap, type LucideIcon } from 'lucide-react';
import { useState } from 'react';
import { PageTabs } from '../../lib/PageTabs';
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
      <PageTabs tabs={TABS} current={tab} onChoose={setTab} testIdPrefix="automations-tab" />
      <div key={tab} className="min-h-0 flex-1 overflow-y-auto p-5">
        {current.view()}
      </div>
    </section>
  );
}
