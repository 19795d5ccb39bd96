// Files between the page and the user: the web view saves a clicked download link into the user's
// downloads folder and answers a file input's click with its own file chooser.

/** Offers `blob` as a download named exactly `name`, through a temporary link and object address. */
export function downloadFile(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  try {
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
  } finally {
    URL.revokeObjectURL(url);
  }
}

/**
 * Opens the file chooser for one file of the `accept` kinds and answers the chosen file, or null
 * when the user cancels. It must be called from the click that asks for it: the web view opens a
 * chooser only for a user's gesture.
 */
export function pickFile(accept: string): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = accept;
    input.addEventListener('change', () => resolve(input.files?.[0] ?? null), { once: true });
    input.addEventListener('cancel', () => resolve(null), { once: true });
    input.click();
  });
}

function read<T>(start: (reader: FileReader) => void, result: (value: FileReader['result']) => T): Promise<T> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(result(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('Lecture du fichier impossible'));
    start(reader);
  });
}

/** The whole file as text, decoded as UTF-8. */
export function readFileText(file: Blob): Promise<string> {
  return read((r) => r.readAsText(file, 'utf-8'), (value) => value as string);
}

/** The whole file's bytes. */
export function readFileBytes(file: Blob): Promise<Uint8Array> {
  return read((r) => r.readAsArrayBuffer(file), (value) => new Uint8Array(value as ArrayBuffer));
}
