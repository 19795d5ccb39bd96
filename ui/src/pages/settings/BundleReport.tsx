// What a bundle import merged, as the dialog reports it.
import type { BundleImportResult } from '../../api/types';

export function BundleReport({ result }: { result: BundleImportResult }) {
  return (
    <div data-testid="bundle-report" className="flex flex-col gap-0.5 rounded-md border border-accent/30 bg-accent/10 px-3 py-2 text-[12px] text-text-primary">
      <span>Schema: {String(result.manifest?.schema ?? '')}</span>
      <span>
        Clips: {result.clipsImported} importes, {result.clipsUpdated} mis a jour, {result.clipsSkipped} ignores
      </span>
      <span>
        Projets: {result.projectsImported} | Snippets: {result.vaultItemsImported}
      </span>
    </div>
  );
}
