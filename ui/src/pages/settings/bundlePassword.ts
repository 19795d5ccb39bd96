// The bundle password as the commands receive it. It is sent exactly as typed: trimming would
// change a real password and could leave a bundle that no typed password opens.

export const BLANK_PASSWORD_ERROR = "Le mot de passe ne peut pas etre fait uniquement d'espaces.";

export type PasswordCheck = { ok: true; password: string | null } | { ok: false; error: string };

/** An empty field means no password; one made only of blanks is refused rather than ignored. */
export function checkBundlePassword(typed: string): PasswordCheck {
  if (typed === '') return { ok: true, password: null };
  if (typed.trim() === '') return { ok: false, error: BLANK_PASSWORD_ERROR };
  return { ok: true, password: typed };
}
