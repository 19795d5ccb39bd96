// Copies text without a toast; a refused write only leaves the clipboard as it was.
import { copyText } from '../../lib/ui';

export const copySilently = (text: string): void => void copyText(text).catch(() => undefined);
