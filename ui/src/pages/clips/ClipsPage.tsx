import { PagePlaceholder } from '../PagePlaceholder';

export function ClipsPage() {
  return <PagePlaceholder page="clips" />;
}
