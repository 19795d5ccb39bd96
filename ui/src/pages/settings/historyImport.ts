// The history JSON chosen by the user, sent as it is: the core checks it.
import { api } from '../../api/api';

/** Opens the file chooser; answers the chosen file, or null when the user cancels. */
export function chooseJsonFile(): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = '.json,application/json';
    input.addEventListener('change', () => resolve(input.files?.[0] ?? null), { once: true });
    input.addEventListener('cancel', () => resolve(null), { once: true });
    input.click();
  });
}

function readText(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error ?? new Error('Lecture du fichier impossible'));
    reader.readAsText(file);
  });
}

/** Sends the whole file's text; answers how many clips were added. */
export async function importHistoryFile(file: File): Promise<number> {
  return api.importHistoryJson(await readText(file));
}
