// The card of a rule or a webhook: what it is on the left, its switch and delete button on the right.
import { Trash2 } from 'lucide-react';
import type { ReactNode } from 'react';
import { Switch } from '../../lib/Switch';
import { CardButton, cardClass } from './TabLayout';

export interface SwitchCardProps {
  testId: string;
  /** The rule's or webhook's name, in the accessible names of its switch and delete button. */
  name: string;
  active: boolean;
  /** The switch cannot be moved: what the row does cannot run. */
  locked?: boolean;
  onToggle: (active: boolean) => void;
  onDelete: () => void;
  children: ReactNode;
}

export function SwitchCard({ testId, name, active, locked, onToggle, onDelete, children }: SwitchCardProps) {
  return (
    <div data-testid={testId} data-active={active} className={cardClass(!active)}>
      <div className="flex min-w-0 flex-1 flex-col gap-1">{children}</div>
      <Switch small on={active} disabled={locked} onChange={onToggle} label={`Activer ${name}`} />
      <CardButton icon={Trash2} testId="delete-button" title="Supprimer" onClick={onDelete} className="hover:text-red-400" />
    </div>
  );
}
