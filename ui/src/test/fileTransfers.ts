// The web view's downloads and file chooser as a test sees them: jsdom has no object addresses and
// opens no chooser, so these stand in for both and record what the page did.
import { vi } from 'vitest';

export interface OfferedDownload {
  name: string;
  blob: Blob | undefined;
  /** Whether the link was in the document when it was clicked. */
  linkInDocument: boolean;
}

export function captureDownloads() {
  const live = new Map<string, Blob>();
  const offered: OfferedDownload[] = [];
  let count = 0;
  URL.createObjectURL = vi.fn((blob: Blob) => {
    const url = `blob:brimel-test/${++count}`;
    live.set(url, blob);
    return url;
  });
  URL.revokeObjectURL = vi.fn((url: string) => void live.delete(url));
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    offered.push({ name: this.download, blob: live.get(this.href), linkInDocument: this.isConnected });
  });
  return {
    offered,
    /** Object addresses made and not yet released. */
    liveAddresses: () => live.size,
  };
}

/**
 * Answers every file chooser the page opens with `file`, or cancels it when `file` is null.
 * Returns the file inputs that were opened.
 */
export function answerFileChooser(file: File | null): HTMLInputElement[] {
  const opened: HTMLInputElement[] = [];
  const click = HTMLInputElement.prototype.click;
  vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(function (this: HTMLInputElement) {
    if (this.type !== 'file') return click.call(this);
    opened.push(this);
    if (file === null) {
      this.dispatchEvent(new Event('cancel'));
      return;
    }
    Object.defineProperty(this, 'files', { value: [file] });
    this.dispatchEvent(new Event('change'));
  });
  return opened;
}
