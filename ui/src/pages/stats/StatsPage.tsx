import { PagePlaceholder } from '../PagePlaceholder';

export function StatsPage() {
  return <PagePlaceholder page="stats" />;
}
