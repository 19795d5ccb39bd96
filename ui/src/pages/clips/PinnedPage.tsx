import { PagePlaceholder } from '../PagePlaceholder';

export function PinnedPage() {
  return <PagePlaceholder page="pinned" />;
}
