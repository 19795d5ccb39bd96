import { PagePlaceholder } from '../PagePlaceholder';

export function AutomationsPage() {
  return <PagePlaceholder page="automations" />;
}
