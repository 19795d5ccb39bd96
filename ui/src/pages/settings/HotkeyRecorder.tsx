// Records the global shortcut from one real key press and shows shortcuts as keycaps.
import { Fragment, useEffect, useRef, useState } from 'react';
import { cn } from '../../lib/ui';
import { useOutsidePress } from '../clips/useOutsidePress';
import { acceleratorKeycaps, eventToAccelerator } from './eventToAccelerator';

export interface HotkeyRecorderProps {
  value: string;
  onChange: (accelerator: string) => void;
  disabled?: boolean;
  saving?: boolean;
}

export function HotkeyRecorder({ value, onChange, disabled = false, saving = false }: HotkeyRecorderProps) {
  const [recording, setRecording] = useState(false);
  // Shown in place of `value` until the next recording, even when the host fails to save it.
  const [pending, setPending] = useState<string | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const report = useRef(onChange);
  report.current = onChange;

  const cancel = () => {
    setRecording(false);
    setPending(null);
  };

  useOutsidePress(root, cancel, recording);

  useEffect(() => {
    if (!recording) return;
    // Capture phase on the window: the press reaches no other key handler of the page, so Escape
    // cancels here without also leaving the page beneath.
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      if (e.key === 'Escape') {
        cancel();
        return;
      }
      const accelerator = eventToAccelerator(e);
      if (accelerator === null) return;
      setPending(accelerator);
      setRecording(false);
      report.current(accelerator);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [recording]);

  const toggle = () => {
    if (recording) {
      cancel();
    } else {
      setPending(null);
      setRecording(true);
    }
  };

  return (
    <div ref={root} data-testid="hotkey-recorder" className="flex items-center gap-2">
      {recording ? (
        // A host that squeezes the control wraps the prompt, never the rest.
        <div className="flex min-w-[180px] items-center justify-between gap-2 rounded-md border border-accent bg-accent/10 px-2 py-1 text-[11px] leading-tight">
          <span className="animate-pulse text-accent">Appuyez sur la combinaison...</span>
          <span className="shrink-0 whitespace-nowrap text-text-muted">Esc = annuler</span>
        </div>
      ) : (
        <div data-testid="hotkey-keycaps" className="flex shrink-0 items-center gap-1">
          {acceleratorKeycaps(pending ?? value).map((label, i) => (
            <Fragment key={i}>
              {i > 0 && <span className="text-[11px] text-text-muted">+</span>}
              <kbd
                className={cn(
                  'rounded border px-1.5 py-0.5 font-mono text-[11px] leading-4',
                  saving ? 'border-accent/40 bg-accent/10 text-accent' : 'border-border bg-surface-elevated text-text-primary',
                )}
              >
                {label}
              </kbd>
            </Fragment>
          ))}
          {saving && <span className="ml-1 animate-pulse text-[11px] text-accent">Sauvegarde...</span>}
        </div>
      )}
      <button
        type="button"
        disabled={disabled || saving}
        onClick={toggle}
        className={cn(
          'shrink-0 whitespace-nowrap rounded-md border px-2 py-1 text-[11px] transition-colors disabled:cursor-not-allowed disabled:opacity-50',
          recording
            ? 'border-accent bg-accent text-white hover:bg-accent-hover'
            : 'border-border text-text-secondary hover:bg-surface-elevated hover:text-text-primary',
        )}
      >
        {recording ? 'Annuler' : 'Modifier'}
      </button>
    </div>
  );
}
