// Copies text through the native clipboard, which outlives the window being hidden, with the web
// view's clipboard as the fallback.
import { api } from '../api/api';
import { copyText } from './ui';

/** True when either clipboard took the text; false only when both refused it. */
export async function copyThroughNative(text: string): Promise<boolean> {
  try {
    await api.copyToClipboard(text);
    return true;
  } catch {
    return copyText(text).then(
      () => true,
      () => false,
    );
  }
}
