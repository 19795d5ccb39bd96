import { PagePlaceholder } from '../PagePlaceholder';

export function VaultPage() {
  return <PagePlaceholder page="vault" />;
}
