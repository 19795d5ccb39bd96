// The box that names a new project and chooses its colour.
import { cn, projectPalette } from '../../lib/ui';
import { fieldKeys } from './fieldKeys';

export interface CreateProjectBoxProps {
  name: string;
  onName: (name: string) => void;
  color: string;
  onColor: (color: string) => void;
  /** Why the name was refused, under the field. */
  refusal: string | null;
  onCreate: () => void;
  onCancel: () => void;
}

export function CreateProjectBox({ name, onName, color, onColor, refusal, onCreate, onCancel }: CreateProjectBoxProps) {
  return (
    <div data-testid="project-create-box" className="flex flex-col gap-3 rounded-lg border border-accent/30 bg-surface p-4">
      <input
        data-testid="project-create-name"
        autoFocus
        value={name}
        placeholder="Nom du projet..."
        onChange={(e) => onName(e.target.value)}
        onKeyDown={fieldKeys(onCreate, onCancel)}
        className="rounded-md border border-border bg-surface-elevated px-3 py-2 text-[13px] text-text-primary outline-none placeholder:text-text-muted focus:border-accent"
      />
      {refusal !== null && (
        <p data-testid="project-create-error" role="alert" className="-mt-1.5 text-[12px] text-red-400">
          {refusal}
        </p>
      )}
      <div role="radiogroup" aria-label="Couleur" className="flex flex-wrap items-center gap-2">
        {projectPalette.map((c) => (
          <button
            key={c}
            type="button"
            role="radio"
            aria-checked={c === color}
            title={c}
            onClick={() => onColor(c)}
            className={cn('h-5 w-5 rounded-full border-2', c === color ? 'border-[#e1e1e6]' : 'border-transparent')}
            style={{ backgroundColor: c }}
          />
        ))}
      </div>
      <div className="flex items-center gap-2">
        <button
          type="button"
          onClick={onCreate}
          className="rounded-md bg-accent px-3 py-1.5 text-[12px] font-medium text-white hover:bg-accent-hover"
        >
          Creer
        </button>
        <button
          type="button"
          onClick={onCancel}
          className="rounded-md px-3 py-1.5 text-[12px] text-text-secondary hover:bg-surface-elevated hover:text-text-primary"
        >
          Annuler
        </button>
      </div>
    </div>
  );
}
