// "Browser Extension" and "MCP Server": both use the extension token. A stored token is never read
// back, so only one generated on this visit can be shown, copied or put in the MCP block.
import { Copy, KeyRound } from 'lucide-react';
import { useState } from 'react';
import { api, errorMessage } from '../../api/api';
import { showError } from '../../stores/toastStore';
import { copySilently } from '../clips/copySilently';
import { CardButton } from '../automations/TabLayout';
import { RowButton } from './RowButton';
import { configuredClass } from './controls';
import { toast } from './feedback';
import { McpSection } from './McpSection';
import { SettingRow } from './SettingRow';
import { SettingsSection } from './SettingsSection';

export function ExtensionSections({ configured: storedAtLoad }: { configured: boolean }) {
  const [configured, setConfigured] = useState(storedAtLoad);
  const [token, setToken] = useState<string | null>(null);

  const rotate = async () => {
    try {
      const answer = await api.rotateExtensionSecret();
      setToken(answer);
      setConfigured(true);
      toast('Token extension regenere');
    } catch (e) {
      showError(errorMessage(e));
    }
  };

  return (
    <>
      <SettingsSection title="Browser Extension" testId="settings-section-extension">
        <SettingRow label="Extension secret token" description="Used by the Brimel Chrome extension to authenticate. Keep private.">
          {token !== null ? (
            <>
              <code data-testid="settings-extension-token" className="max-w-[200px] truncate font-mono text-[11px] text-text-secondary">
                {token}
              </code>
              <CardButton testId="settings-extension-token-copy" icon={Copy} title="Copy token" onClick={() => copySilently(token)} />
            </>
          ) : (
            <span data-testid="settings-extension-state" className={configured ? configuredClass : 'text-[11px] text-text-muted'}>
              {configured ? 'Token configure' : 'Non genere'}
            </span>
          )}
          <RowButton testId="settings-extension-rotate" icon={KeyRound} onClick={() => void rotate()}>
            {configured ? 'Regenerer' : 'Generer'}
          </RowButton>
        </SettingRow>
      </SettingsSection>
      <McpSection token={token} />
    </>
  );
}
