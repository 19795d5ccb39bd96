// The checks of what a user types before it is stored: each answers the French text that refuses
// the value, or null when the value may be stored.

/** Digits only (white space around is dropped): "2.5", "-5", "1e3" and "" are no whole number. */
function wholeNumber(text: string): number | null {
  const digits = text.trim();
  return /^\d+$/.test(digits) ? Number(digits) : null;
}

/** A whole number from `min` to `max`; `what` names the value, as "Auto-lock timeout". */
export function wholeNumberProblem(text: string, min: number, max: number, what: string, unit?: string): string | null {
  const n = wholeNumber(text);
  if (n !== null && n >= min && n <= max) return null;
  return `${what} : entrez un nombre entier de ${min} a ${max}${unit ? ` ${unit}` : ''}.`;
}

// The parser reads "https:///x" and "http:x" as having a host: the host must be written out.
const WRITTEN_HOST = /^https?:\/\/[^/?#\s]+([/?#]\S*)?$/i;

/** An address that a post can reach: http or https (https only when asked), with a host. */
export function webUrlProblem(text: string, httpsOnly = false): string | null {
  const written = text.trim();
  let url: URL | null = null;
  try {
    url = WRITTEN_HOST.test(written) ? new URL(written) : null;
  } catch {
    url = null;
  }
  const schemes = httpsOnly ? ['https:'] : ['http:', 'https:'];
  if (url !== null && schemes.includes(url.protocol) && url.hostname !== '') return null;
  return httpsOnly
    ? 'Adresse refusee : entrez une adresse https:// complete, avec son hote (ex: https://discord.com/api/webhooks/...).'
    : 'Adresse refusee : entrez une adresse http:// ou https:// complete, avec son hote (ex: https://exemple.com/hook).';
}

export interface NameRule {
  /** The name's subject in the messages, as "Le nom de projet". */
  what: string;
  maxLength: number;
  /** Names taken already; compared without letter case and spaces around. */
  taken?: readonly string[];
}

/** Two names are the same when they differ only in letter case or in spaces around them. */
export function sameName(a: string, b: string): boolean {
  return a.trim().toLocaleLowerCase('fr') === b.trim().toLocaleLowerCase('fr');
}

/** A name that is not blank, not longer than the rule allows (in characters) and not one taken. */
export function nameProblem(name: string, rule: NameRule): string | null {
  const trimmed = name.trim();
  if (trimmed === '') return `${rule.what} ne peut pas etre vide.`;
  if ([...trimmed].length > rule.maxLength) return `${rule.what} est trop long : ${rule.maxLength} caracteres au plus.`;
  if (rule.taken?.some((t) => sameName(t, trimmed))) return `${rule.what} "${trimmed}" est deja pris.`;
  return null;
}
