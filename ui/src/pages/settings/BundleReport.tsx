// What a bundle import merged, as the dialog reports it.
import type { BundleImportResult } from '../../api/types';
import { countText } from '../automations/countText';

/** New rules and webhooks arrive switched off: the report says so, and where to turn them on. */
export function automationsText(result: BundleImportResult): string {
  const counts = `${countText(result.rulesImported, 'regle')} et ${countText(result.webhooksImported, 'webhook')} importes`;
  if (result.rulesImported + result.webhooksImported === 0) return counts;
  return `${counts} : les nouveaux restent desactives jusqu'a leur activation dans Automations.`;
}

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
      <span>{automationsText(result)}</span>
    </div>
  );
}
