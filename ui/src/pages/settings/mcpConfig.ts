// The configuration an MCP client needs to start the proxy that talks to the loopback API.

export const MCP_PROXY_PACKAGE = '@pellovara/brimel-mcp';
export const LOOPBACK_ADDRESS = '127.0.0.1:47891';
export const TOKEN_PLACEHOLDER = '<token extension ci-dessus>';

/** The client's JSON, with the token generated on this visit or a note where it goes. */
export function mcpConfig(token: string | null): string {
  const server = { command: 'npx', args: ['-y', MCP_PROXY_PACKAGE], env: { BRIMEL_SECRET: token ?? TOKEN_PLACEHOLDER } };
  return JSON.stringify({ mcpServers: { brimel: server } }, null, 2);
}
