import { Check } from 'lucide-react';
import { CentredStep } from './StepHeading';

const tips = [
  'Tapez / dans Quick Paste pour acceder au Coffre de snippets',
  '/uuid, /date, /time, /ts generent des valeurs a la volee',
  'Les clips secrets sont masques et expirent automatiquement',
  'Activez la sync dans Parametres pour partager entre machines',
];

export function ReadyStep() {
  return (
    <CentredStep
      icon={Check}
      badge="circle"
      title="Tout est pret"
      text="Brimel est actif en arriere-plan. Appuyez sur votre raccourci pour ouvrir Quick Paste depuis n'importe quelle application."
    >
      <div className="mt-6 w-full rounded-lg border border-accent/15 bg-accent/5 p-4 text-left">
        <h3 className="mb-2 text-[12px] font-semibold text-text-primary">Pro tips</h3>
        <ul className="space-y-1.5">
          {tips.map((tip) => (
            <li key={tip} className="flex gap-2 text-[12px] text-text-secondary">
              <span className="text-accent">›</span>
              <span>{tip}</span>
            </li>
          ))}
        </ul>
      </div>
    </CentredStep>
  );
}
