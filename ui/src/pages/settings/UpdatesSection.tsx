// "Mises a jour": the installed version, the update check and the manual download link.
import { ExternalLink, RefreshCw } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { api } from '../../api/api';
import { RowButton } from './RowButton';
import { SettingRow } from './SettingRow';
import { SettingsSection } from './SettingsSection';
import { useUpdateCheck, type UpdateCheck } from './useUpdateCheck';

export const DOWNLOAD_HOST = 'dl.pellovara.app';
export const DOWNLOAD_PAGE = `https://${DOWNLOAD_HOST}/brimel/`;

function StatusWord({ status, version }: Pick<UpdateCheck, 'status' | 'version'>) {
  if (status === 'current') return <span className="text-[11px] font-medium text-emerald-400">A jour</span>;
  if (status === 'available') return <span className="text-[11px] font-medium text-accent-secondary">v{version} dispo</span>;
  if (status === 'error') return <span className="text-[11px] font-medium text-red-400">Erreur</span>;
  return null;
}

// Read once when the page opens, apart from the settings: a failure leaves "...".
function useAppVersion(): string {
  const [version, setVersion] = useState('');
  const asked = useRef(false);
  useEffect(() => {
    if (asked.current) return;
    asked.current = true;
    api.getAppVersion().then(setVersion, () => undefined);
  }, []);
  return version;
}

export function UpdatesSection() {
  const version = useAppVersion();
  const update = useUpdateCheck();
  return (
    <SettingsSection title="Mises a jour" testId="settings-section-updates">
      <SettingRow label="Version installee" description={`Canal stable via ${DOWNLOAD_HOST}`}>
        <span data-testid="settings-version" className="font-mono text-[12px] text-text-secondary">
          {version === '' ? '...' : version}
        </span>
      </SettingRow>
      <SettingRow
        label="Verifier les mises a jour"
        description={
          <>
            Controle la signature minisign et les nouvelles versions.
            {update.status === 'error' && update.reason && (
              <span data-testid="settings-update-reason" className="mt-1 block break-words text-red-400">
                Echec de la verification : {update.reason}
              </span>
            )}
          </>
        }
      >
        <span data-testid="settings-update-status">
          <StatusWord status={update.status} version={update.version} />
        </span>
        <RowButton
          testId="settings-check-update-btn"
          icon={RefreshCw}
          disabled={update.checking}
          spinning={update.checking}
          onClick={() => void update.check()}
        >
          Verifier
        </RowButton>
      </SettingRow>
      <SettingRow label="Telechargement manuel" description="Si l'auto-update echoue, telechargez depuis le CDN.">
        <a
          data-testid="settings-download-link"
          href={DOWNLOAD_PAGE}
          target="_blank"
          rel="noopener noreferrer"
          className="flex items-center gap-1 text-[11px] text-accent-secondary hover:underline"
        >
          {DOWNLOAD_HOST}
          <ExternalLink size={11} />
        </a>
      </SettingRow>
    </SettingsSection>
  );
}
