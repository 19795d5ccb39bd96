// The editor of a text too long for a text area. The web view lays a text area's whole text out
// again at each key, seconds for a few megabytes; this editor draws only the lines in view, and
// hands its document on without making one string of it at each key.
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { EditorState, type Text } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';
import { useEffect, useRef } from 'react';

/** From this length on, a text is edited here rather than in a text area. */
export const LONG_TEXT_EDIT_LENGTH = 20_000;

/**
 * Lines are wrapped unless one is longer than this: a wrapped line is laid out whole, seconds for
 * a pasted line of megabytes, while an unwrapped one is drawn only where it is in view.
 */
export const WRAPPED_LINE_LIMIT = 5_000;

export function longestLineOver(text: string, limit: number): boolean {
  for (let start = 0; start < text.length; ) {
    const end = text.indexOf('\n', start);
    if ((end === -1 ? text.length : end) - start > limit) return true;
    if (end === -1) break;
    start = end + 1;
  }
  return false;
}

// The text area's look: monospaced, small, on the elevated surface, with the accent on focus.
const theme = EditorView.theme({
  '&': { height: '100%', fontSize: '12px' },
  '&.cm-focused': { outline: 'none' },
  '.cm-scroller': { overflow: 'auto', fontFamily: 'ui-monospace, SFMono-Regular, Menlo, monospace', lineHeight: '1.5' },
  '.cm-content': { padding: '12px', caretColor: 'currentColor' },
});

export interface LongTextEditorProps {
  initial: string;
  testId: string;
  onChange: (doc: Text) => void;
  onSave: () => void;
  onCancel: () => void;
}

export function LongTextEditor({ initial, testId, onChange, onSave, onCancel }: LongTextEditorProps) {
  const parent = useRef<HTMLDivElement>(null);
  const latest = useRef({ onChange, onSave, onCancel });
  latest.current = { onChange, onSave, onCancel };

  useEffect(() => {
    const keys = keymap.of([
      { key: 'Mod-Enter', run: () => (latest.current.onSave(), true) },
      { key: 'Escape', run: () => (latest.current.onCancel(), true) },
      ...historyKeymap,
      ...defaultKeymap,
    ]);
    const view = new EditorView({
      parent: parent.current!,
      state: EditorState.create({
        doc: initial,
        extensions: [
          history(),
          keys,
          theme,
          longestLineOver(initial, WRAPPED_LINE_LIMIT) ? [] : EditorView.lineWrapping,
          EditorView.contentAttributes.of({ 'aria-label': 'Contenu du clip' }),
          EditorView.updateListener.of((update) => {
            if (update.docChanged) latest.current.onChange(update.state.doc);
          }),
        ],
      }),
    });
    view.focus();
    return () => view.destroy();
    // The editor starts from `initial` once: later renders must not reset what the user typed.
  }, []);

  return (
    <div
      ref={parent}
      data-testid={testId}
      className="min-h-[200px] w-full flex-1 overflow-hidden rounded-md border border-border bg-surface-elevated text-text-primary focus-within:border-accent"
    />
  );
}
