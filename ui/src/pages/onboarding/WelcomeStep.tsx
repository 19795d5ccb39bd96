import { Clipboard } from 'lucide-react';
import { CentredStep } from './StepHeading';

const tiles = [
  ['Capture auto', 'Tout ce que vous copiez est sauvegarde localement'],
  ['Quick Paste', 'Raccourci global pour coller en 1 clic'],
  ['Vault securise', 'Mots de passe chiffres AES-256-GCM'],
  ['IA embarquee', 'Classification et resume automatiques'],
] as const;

export function WelcomeStep() {
  return (
    <CentredStep
      icon={Clipboard}
      badge="square"
      title="Bienvenue dans Brimel"
      text="Votre gestionnaire de presse-papiers intelligent. Capturez tout ce que vous copiez, retrouvez-le instantanement, et accelerez votre workflow."
    >
      <div className="mt-6 grid w-full grid-cols-2 gap-2">
        {tiles.map(([title, text]) => (
          <div key={title} className="rounded-lg border border-border bg-surface-elevated p-3 text-left">
            <div className="text-[12px] font-medium text-text-primary">{title}</div>
            <div className="mt-0.5 text-[11px] leading-snug text-text-muted">{text}</div>
          </div>
        ))}
      </div>
    </CentredStep>
  );
}
