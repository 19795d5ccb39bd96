// What the credential form sends. The password goes as typed: trimming would change a real
// password. The other fields are trimmed, and an empty URL is no URL.

export interface CredentialFields {
  label: string;
  username: string;
  password: string;
  url: string;
}

export interface CredentialSave {
  label: string;
  username: string;
  password: string;
  url: string | null;
}

export const CREDENTIAL_REQUIRED_TEXT = 'Nom et mot de passe requis.';

/** The native refusal of a save or a password read while the vault is locked. */
export const VAULT_LOCKED_TEXT = 'Vault is locked. Unlock it first.';
export const isVaultLocked = (failure: unknown) => String(failure instanceof Error ? failure.message : failure) === VAULT_LOCKED_TEXT;

/** The fields to save, or null when the label or the password is blank. */
export function credentialToSave(fields: CredentialFields): CredentialSave | null {
  const label = fields.label.trim();
  if (label === '' || fields.password.trim() === '') return null;
  const url = fields.url.trim();
  return { label, username: fields.username.trim(), password: fields.password, url: url === '' ? null : url };
}

/** The URL as a card shows it: without its leading "http://" or "https://". */
export function credentialUrlShown(url: string): string {
  return url.replace(/^https?:\/\//, '');
}
