// What the overlay's typed text asks for, decided by its very first character.

export type PaletteMode = 'search' | 'shortcut' | 'action';

/** "/" lists snippets and generators, ">" actions, anything else searches clips; no trimming. */
export function paletteMode(text: string): PaletteMode {
  if (text.startsWith('/')) return 'shortcut';
  if (text.startsWith('>')) return 'action';
  return 'search';
}
