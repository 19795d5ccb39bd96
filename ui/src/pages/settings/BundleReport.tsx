// What a bundle import merged, as the dialog reports it.
import type { BundleImportResult } from '../../api/types';
import { countText } from '../automations/countText';

/** New rules and webhooks arrive switched off: the report says so, and where to turn them on. */
export function automationsText(result: BundleImportResult): string {
  const counts = `${countText(result.rulesImported, 'regle')} et ${countText(result.webhooksImported, 'webhook')} importes`;
  if (result.rulesImported + result.webhooksImported === 0) return counts;
  return `${counts} : les nouveaux restent desactives jusqu'a leur activation dans Automations.`;
}

/**
 * Rows the user had switched on that the import re-pointed: they were switched off, and the user
 * should know why before turning them on again. Null when there were none.
 */
export function switchedOffText(result: BundleImportResult): string | null {
  const parts: string[] = [];
  const rules = result.rulesDisabled;
  if (rules === 1) parts.push('1 regle desactivee (son motif ou son action a change)');
  else if (rules > 1) parts.push(`${rules} regles desactivees (leur motif ou leur action a change)`);
  const webhooks = result.webhooksDisabled;
  if (webhooks === 1) parts.push("1 webhook desactive (son adresse ou ce qu'il recoit a change)");
  else if (webhooks > 1) parts.push(`${webhooks} webhooks desactives (leur adresse ou ce qu'ils recoivent a change)`);
  return parts.length ? parts.join(', ') : null;
}

/** Snippets the import did not add since they were there already: null when there were none. */
export function snippetsKeptText(result: BundleImportResult): string | null {
  const parts: string[] = [];
  const skipped = result.vaultItemsSkipped;
  if (skipped === 1) parts.push('1 snippet ignore (deja present, ou son raccourci est pris)');
  else if (skipped > 1) parts.push(`${skipped} snippets ignores (deja presents, ou leur raccourci est pris)`);
  const updated = result.vaultItemsUpdated;
  if (updated === 1) parts.push('1 snippet deja present mis a jour');
  else if (updated > 1) parts.push(`${updated} snippets deja presents mis a jour`);
  return parts.length ? parts.join(', ') : null;
}

export function BundleReport({ result }: { result: BundleImportResult }) {
  const switchedOff = switchedOffText(result);
  const snippetsKept = snippetsKeptText(result);
  return (
    <div data-testid="bundle-report" className="flex flex-col gap-0.5 rounded-md border border-accent/30 bg-accent/10 px-3 py-2 text-[12px] text-text-primary">
      <span>Schema: {String(result.manifest?.schema ?? '')}</span>
      <span>
        Clips: {result.clipsImported} importes, {result.clipsUpdated} mis a jour, {result.clipsSkipped} ignores
      </span>
      <span>
        Projets: {result.projectsImported} | Snippets: {result.vaultItemsImported}
      </span>
      {snippetsKept && <span>{snippetsKept}</span>}
      <span>{automationsText(result)}</span>
      {switchedOff && <span>{switchedOff}</span>}
    </div>
  );
}
