// "MCP Server": how an MCP client reaches the loopback API, and its configuration to copy.
import { Copy } from 'lucide-react';
import { copySilently } from '../clips/copySilently';
import { RowButton } from './RowButton';
import { toast } from './feedback';
import { LOOPBACK_ADDRESS, mcpConfig } from './mcpConfig';
import { SettingsSection } from './SettingsSection';

const MCP_NOTE =
  `Thin-proxy stdio vers ${LOOPBACK_ADDRESS}. Requiert Brimel v1.4.0+ en cours d execution. ` +
  'Utilise le meme token que l extension navigateur (BRIMEL_SECRET).';

export function McpSection({ token }: { token: string | null }) {
  const config = mcpConfig(token);
  const copy = () => {
    copySilently(config);
    toast('Config MCP copiee');
  };
  return (
    <SettingsSection title="MCP Server" testId="settings-mcp-section">
      <div className="flex flex-col gap-3 px-4 py-3">
        <p className="text-[11px] leading-4 text-text-muted">{MCP_NOTE}</p>
        <pre
          data-testid="settings-mcp-config"
          className="max-h-40 overflow-auto rounded-md border border-border bg-background p-3 font-mono text-[10px] leading-4 text-text-secondary"
        >
          {config}
        </pre>
        <RowButton testId="settings-mcp-copy" icon={Copy} onClick={copy} className="self-start">
          Copier config MCP
        </RowButton>
      </div>
    </SettingsSection>
  );
}
