import { expect, test } from 'vitest';
import { frenchBundleError, frenchError } from './nativeTexts';

const decryption = 'Decryption failed — wrong master password or corrupted data';

test.each<[string, string, string, string]>([
  [
    'a taken snippet shortcut is told in French',
    'UNIQUE constraint failed: vault_items.shortcut',
    'Ce raccourci est deja pris par un autre snippet : choisissez-en un autre.',
    'Ce raccourci est deja pris par un autre snippet : choisissez-en un autre.',
  ],
  [
    'the locked vault keeps its text after French words',
    'Vault is locked. Unlock it first.',
    'Coffre verrouille : deverrouillez-le avec le mot de passe maitre. (Vault is locked. Unlock it first.)',
    'Coffre verrouille : deverrouillez-le avec le mot de passe maitre. (Vault is locked. Unlock it first.)',
  ],
  ['a failed decryption names the bundle\'s password only in the bundle dialog', decryption, decryption, `Mot de passe du bundle incorrect, ou bundle altere. (${decryption})`],
  ['any other text stays as it is', 'ZIP invalide: fin du repertoire central introuvable', 'ZIP invalide: fin du repertoire central introuvable', 'ZIP invalide: fin du repertoire central introuvable'],
  ['another UNIQUE failure is not a shortcut', 'UNIQUE constraint failed: projects.id', 'UNIQUE constraint failed: projects.id', 'UNIQUE constraint failed: projects.id'],
])('%s', (_, text, inForms, inBundle) => {
  expect(frenchError(text)).toBe(inForms);
  expect(frenchBundleError(text)).toBe(inBundle);
});
