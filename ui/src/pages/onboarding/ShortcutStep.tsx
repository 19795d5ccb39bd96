import { HotkeyRecorder } from '../settings/HotkeyRecorder';
import { StepHeading } from './StepHeading';

export interface ShortcutStepProps {
  shortcut: string;
  onChange: (accelerator: string) => void;
}

export function ShortcutStep({ shortcut, onChange }: ShortcutStepProps) {
  return (
    <div>
      <StepHeading
        title="Raccourci Quick Paste"
        text="Ce raccourci global ouvre l'overlay Quick Paste depuis n'importe quelle application."
      />
      {/* The wider prompt of a recording moves the recorder under the text, still at the right. */}
      <div className="mt-6 flex flex-wrap items-center gap-x-4 gap-y-3 rounded-lg border border-border bg-surface-elevated p-4">
        <div className="flex-[1_1_100px]">
          <div className="text-[13px] font-medium text-text-primary">Raccourci actuel</div>
          <div className="mt-0.5 text-[11px] text-text-muted">Cliquez Modifier pour changer</div>
        </div>
        <div className="ml-auto">
          <HotkeyRecorder value={shortcut} onChange={onChange} />
        </div>
      </div>
      <p className="mt-3 text-[11px] text-text-muted">Modifiable a tout moment dans Parametres.</p>
    </div>
  );
}
