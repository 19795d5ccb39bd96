// What an espanso import stored and skipped; the counts cover every match, the list only the first warnings.
import { FileText } from 'lucide-react';
import type { EspansoImportResult } from '../../api/types';

export const SHOWN_WARNINGS = 8;

export function EspansoReport({ report }: { report: EspansoImportResult }) {
  const warnings = report.warnings.slice(0, SHOWN_WARNINGS);
  return (
    <div data-testid="espanso-import-report" className="flex flex-col gap-1 rounded-md border border-border bg-surface-elevated px-3 py-2 text-[12px] text-text-secondary">
      <div className="flex items-center gap-1.5 font-medium text-text-primary">
        <FileText size={13} />
        Rapport import
      </div>
      <div>
        <span data-testid="espanso-imported-count" className="font-semibold text-text-primary">
          {report.imported}
        </span>{' '}
        snippet(s) importe(s)
      </div>
      <div>
        Dynamiques ignores: {report.skippedDynamic} · Doublons: {report.skippedDuplicate}
      </div>
      {warnings.length > 0 && (
        <ul data-testid="espanso-warnings" className="max-h-24 list-disc overflow-y-auto pl-4 text-[11px] text-amber-400">
          {warnings.map((w, i) => (
            <li key={i}>{w}</li>
          ))}
        </ul>
      )}
    </div>
  );
}
