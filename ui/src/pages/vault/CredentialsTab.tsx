export function CredentialsTab() { return <div data-testid="credentials-tab" />; }
