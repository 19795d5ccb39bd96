// The sync cipher's key as the user moves it between machines: standard padded Base64 of 32 bytes.

export const SYNC_KEY_REFUSED = 'Cle invalide: base64 de 32 octets attendu (44 caracteres)';

/** True only for the one canonical text of 32 bytes, the only form the core decodes. */
export function isSyncKey(text: string): boolean {
  try {
    const bytes = atob(text);
    return bytes.length === 32 && btoa(bytes) === text;
  } catch {
    return false;
  }
}
