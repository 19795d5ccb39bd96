// The user's rules: each tested natively against every new clip. Switches and deletions change the
// list only once their command has succeeded.
import { Plus, Zap } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../api/api';
import type { Rule } from '../../api/types';
import { useProjectStore } from '../../stores/projectStore';
import { Badge } from './Badge';
import { afterSuccess, confirmThen } from './listActions';
import { ruleBadge, rulesSubtitle, ruleValueText, unrunReason } from './ruleActions';
import { SwitchCard } from './SwitchCard';
import { primaryButtonClass, TabEmpty, TabHeader, TabLoading, TabNote } from './TabLayout';
import { TriggerForm } from './TriggerForm';
import { useLoadedList } from './useLoadedList';

// A rule whose action the engine does not run is drawn off, with its switch locked and the reason.
function RuleCard({ rule, onToggle, onDelete }: { rule: Rule; onToggle: (active: boolean) => void; onDelete: () => void }) {
  const badge = ruleBadge(rule.action_type);
  const unrun = unrunReason(rule);
  const projects = useProjectStore((s) => s.projects);
  return (
    <SwitchCard
      testId={`rule-card-${rule.id}`}
      name={rule.name}
      active={rule.is_active && unrun === null}
      locked={unrun !== null}
      onToggle={onToggle}
      onDelete={onDelete}
    >
      <div className="flex min-w-0 items-center gap-2">
        <span className="truncate text-[13px] font-medium text-text-primary">{rule.name}</span>
        <Badge tint={badge.tint}>{badge.text}</Badge>
      </div>
      <div className="flex min-w-0 items-center gap-2">
        <code className="max-w-[280px] truncate rounded bg-surface-elevated px-1.5 py-px font-mono text-[11px] text-accent-secondary">
          {rule.pattern}
        </code>
        <span data-testid="rule-value" className="max-w-[160px] truncate text-[11px] text-text-muted">
          {ruleValueText(rule, projects)}
        </span>
      </div>
      {unrun !== null && (
        <span data-testid="rule-unrun" className="text-[11px] text-amber-400">
          {unrun}
        </span>
      )}
    </SwitchCard>
  );
}

export function TriggersTab() {
  const rules = useLoadedList(api.getRules);
  const [formOpen, setFormOpen] = useState(false);
  const openForm = () => setFormOpen(true);

  const create = async (name: string, pattern: string, actionType: string, actionValue: string) => {
    rules.append(await api.createRule(name, pattern, actionType, actionValue));
  };

  return (
    <div data-testid="triggers-tab" className="flex flex-col gap-4">
      <TabHeader
        title="Triggers"
        subtitle={rules.loading ? 'Chargement...' : rulesSubtitle(rules.items)}
        action={
          <button type="button" data-testid="new-trigger" onClick={openForm} className={primaryButtonClass}>
            <Plus size={13} />
            Nouveau trigger
          </button>
        }
      />
      <TabNote>
        Chaque nouveau clip est teste contre les regles actives dans l'ordre. Le pattern est une regex evalue sur le contenu complet.
      </TabNote>
      {rules.loading ? (
        <TabLoading />
      ) : rules.items.length === 0 ? (
        <TabEmpty icon={Zap} iconSize={32}>
          <p>Aucun trigger configure.</p>
          <button type="button" onClick={openForm} className="text-[12px] text-accent hover:underline">
            Creer le premier trigger
          </button>
        </TabEmpty>
      ) : (
        <div className="flex max-w-[672px] flex-col gap-2">
          {rules.items.map((rule) => (
            <RuleCard
              key={rule.id}
              rule={rule}
              onToggle={(active) => afterSuccess(api.toggleRule(rule.id, active), () => rules.patch(rule.id, { is_active: active }))}
              onDelete={() => confirmThen('Supprimer ce trigger ?', () => api.deleteRule(rule.id), () => rules.remove(rule.id))}
            />
          ))}
        </div>
      )}
      {formOpen && <TriggerForm onSave={create} onClose={() => setFormOpen(false)} />}
    </div>
  );
}
