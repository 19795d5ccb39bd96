import { pageTitles, type PageId } from '../lib/ui';

/** An empty page showing only its title, for pages whose content comes later. */
export function PagePlaceholder({ page }: { page: PageId }) {
  return (
    <section data-page={page} className="flex h-full items-center justify-center">
      <h2 className="text-[15px] font-medium text-text-muted">{pageTitles[page]}</h2>
    </section>
  );
}
