// The settings page: every value is read afresh on each visit, then each row saves its own.
import { Fragment, useState } from 'react';
import { AiSection } from './AiSection';
import { BundleDialog, type BundleMode } from './BundleDialog';
import { DangerSection } from './DangerSection';
import { DataSection } from './DataSection';
import { ExtensionSections } from './ExtensionSections';
import { toast } from './feedback';
import { ImportEspansoModal } from './ImportEspansoModal';
import { IntegrationsSection } from './IntegrationsSection';
import { NumberSection } from './NumberSection';
import { ShortcutSection } from './ShortcutSection';
import { SyncSection } from './SyncSection';
import { UpdatesSection } from './UpdatesSection';
import { useSettingsLoad } from './useSettingsLoad';

export interface SettingsPageProps {
  /** Tells the shell at once when the auto-paste switch changes. */
  onAutoPasteChange?: (value: boolean) => void;
}

export function SettingsPage({ onAutoPasteChange }: SettingsPageProps) {
  const { values, loaded, autostart, setAutostart } = useSettingsLoad();
  const [bundleMode, setBundleMode] = useState<BundleMode | null>(null);
  const [espansoOpen, setEspansoOpen] = useState(false);
  // The rows keep what the user enters in state of their own, seeded once: they start again
  // when the stored values arrive.
  const seed = loaded ? 'loaded' : 'initial';

  return (
    <section data-testid="settings-page" data-page="settings" className="h-full overflow-y-auto">
      <div className="mx-auto flex max-w-3xl flex-col gap-6 p-6 pb-20">
        <h2 className="text-[18px] font-semibold text-text-primary">Parametres</h2>
        <ShortcutSection
          key={`shortcut-${seed}`}
          autoPaste={values.autoPaste}
          shortcut={values.shortcut}
          autostart={autostart}
          onAutostartChange={setAutostart}
          onAutoPasteChange={onAutoPasteChange}
        />
        <UpdatesSection />
        <Fragment key={seed}>
          <AiSection values={values} />
          <NumberSection
            title="Vault"
            sectionTestId="settings-section-vault"
            rowLabel="Auto-lock timeout"
            description="Lock the vault after this many minutes of inactivity (0 = never)."
            fieldTestId="settings-vault-timeout"
            min={0}
            max={1440}
            unit="minutes"
            settingKey="vault_timeout_minutes"
            label="Vault timeout"
            initial={values.vaultTimeout}
          />
          <NumberSection
            title="Clipboard"
            sectionTestId="settings-section-clipboard"
            rowLabel="Polling interval"
            description="How often Brimel checks for new clipboard content (ms)."
            fieldTestId="settings-polling-interval"
            min={100}
            max={5000}
            step={100}
            unit="ms"
            settingKey="polling_interval_ms"
            label="Polling interval"
            initial={values.pollingInterval}
          />
          <ExtensionSections configured={values.extensionConfigured} />
          <IntegrationsSection values={values} />
          <SyncSection values={values} />
          <DataSection historyLimit={values.historyLimit} onOpenBundle={setBundleMode} onOpenEspanso={() => setEspansoOpen(true)} />
        </Fragment>
        <DangerSection />
      </div>
      {bundleMode !== null && (
        <BundleDialog
          mode={bundleMode}
          onClose={() => setBundleMode(null)}
          onImported={(r) => toast(`Bundle importe: ${r.clipsImported} clips, ${r.projectsImported} projets`)}
        />
      )}
      {espansoOpen && (
        <ImportEspansoModal
          onClose={() => setEspansoOpen(false)}
          onImported={(r) => toast(`${r.imported} snippet(s) Espanso importe(s)`)}
        />
      )}
    </section>
  );
}
