// The vault page: snippets or credentials, one tab at a time. Only the current tab exists, so
// switching discards the other's state, and each reads its data afresh when it is chosen.
import { FolderOpen, KeyRound } from 'lucide-react';
import { useState } from 'react';
import { PageTabs, type PageTab } from '../../lib/PageTabs';
import { CredentialsTab } from './CredentialsTab';
import { SnippetsTab } from './SnippetsTab';

export type VaultTab = 'snippets' | 'credentials';

const TABS: readonly PageTab<VaultTab>[] = [
  { id: 'snippets', icon: FolderOpen, label: 'Snippets' },
  { id: 'credentials', icon: KeyRound, label: 'Credentials' },
];

export function VaultPage() {
  const [tab, setTab] = useState<VaultTab>('snippets');
  return (
    <section data-testid="vault-page" data-page="vault" className="flex h-full min-h-0 flex-col">
      <PageTabs tabs={TABS} current={tab} onChoose={setTab} testIdPrefix="vault-tab" />
      <div className="min-h-0 flex-1 overflow-y-auto">{tab === 'snippets' ? <SnippetsTab /> : <CredentialsTab />}</div>
    </section>
  );
}
