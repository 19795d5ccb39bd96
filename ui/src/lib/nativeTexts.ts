// French words for the native texts that a user meets and cannot read: a raw database or crypto
// text is told in French; a text the native side documents stays, after the page's own words.

const SHORTCUT_TAKEN = 'UNIQUE constraint failed: vault_items.shortcut';
const VAULT_LOCKED = 'Vault is locked. Unlock it first.';
const DECRYPTION_FAILED = 'Decryption failed — wrong master password or corrupted data';

/** The text a form or dialog shows for a native failure. */
export function frenchError(text: string): string {
  if (text === SHORTCUT_TAKEN) return 'Ce raccourci est deja pris par un autre snippet : choisissez-en un autre.';
  if (text === VAULT_LOCKED) return `Coffre verrouille : deverrouillez-le avec le mot de passe maitre. (${text})`;
  return text;
}

/** The same, where the only password in play is the bundle's own. */
export function frenchBundleError(text: string): string {
  if (text === DECRYPTION_FAILED) return `Mot de passe du bundle incorrect, ou bundle altere. (${text})`;
  return frenchError(text);
}
