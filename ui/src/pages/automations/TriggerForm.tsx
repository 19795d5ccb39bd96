// The modal form that creates a rule. It checks that no field is blank and that the value is one
// the action can use: the pattern is compiled natively, and the engine's own text comes back in
// the banner. The engine takes a
// project by its id only, so the project action's value is picked from the projects by name.
import { useState } from 'react';
import { FormField, ModalForm, SelectField } from '../../lib/ModalForm';
import { PROJECT_NAME_MAX } from '../../lib/nameLimits';
import { cn, truncateText } from '../../lib/ui';
import { useFormSave } from '../../lib/useFormSave';
import { useProjectStore } from '../../stores/projectStore';
import { PROJECT_ACTION, RULE_ACTIONS, ruleAction } from './ruleActions';
import { fieldClass } from './TabLayout';

export interface TriggerFormProps {
  onSave: (name: string, pattern: string, actionType: string, actionValue: string) => Promise<unknown>;
  onClose: () => void;
}

const EXAMPLE_NAME = 'Liens GitHub';
const EXAMPLE_PATTERN = 'https?://(www\\.)?github\\.com/\\S+';
const EXAMPLE_SHORT = 'github\\.com/\\S+';
const EXAMPLE_PRICE = '\\d+\\s*(€|\\$)';

const chip = 'rounded bg-surface-elevated px-1 py-px font-mono text-[11px] text-accent-secondary';

export function TriggerForm({ onSave, onClose }: TriggerFormProps) {
  const [name, setName] = useState('');
  const [pattern, setPattern] = useState('');
  const [actionType, setActionType] = useState(RULE_ACTIONS[0].type);
  const [value, setValue] = useState('');
  const save = useFormSave(onClose);
  const projects = useProjectStore((s) => s.projects);
  const actionChoices = RULE_ACTIONS.map((a) => ({ value: a.type, label: a.choice }));
  const placeholder = ruleAction(actionType)?.placeholder;
  // The list draws its entries itself, uncut: a long name is cut here.
  const projectChoices = [
    { value: '', label: placeholder ?? '' },
    ...projects.map((p) => ({ value: p.id, label: truncateText(p.name, PROJECT_NAME_MAX) })),
  ];

  const submit = () => {
    const fields = [name.trim(), pattern.trim(), value.trim()] as const;
    const problem = fields.some((f) => f === '') ? 'Tous les champs sont requis.' : (ruleAction(actionType)?.check?.(fields[2]) ?? null);
    void save.submit(problem, () => onSave(fields[0], fields[1], actionType, fields[2]));
  };

  return (
    <ModalForm
      testId="trigger-form"
      title="Nouveau trigger"
      error={save.error}
      saving={save.saving}
      submitLabel="Creer"
      submitTestId="trigger-submit"
      onSubmit={submit}
      onClose={onClose}
    >
      <FormField label="Nom du trigger">
        <input
          data-testid="trigger-name"
          autoFocus
          value={name}
          placeholder={`ex: ${EXAMPLE_NAME}`}
          onChange={(e) => setName(e.target.value)}
          className={fieldClass}
        />
      </FormField>
      <div className="flex flex-col gap-1.5">
        <FormField label="Pattern regex">
          <input
            data-testid="trigger-pattern"
            value={pattern}
            placeholder={`ex: ${EXAMPLE_PATTERN}`}
            onChange={(e) => setPattern(e.target.value)}
            className={cn(fieldClass, 'font-mono')}
          />
        </FormField>
        <p className="flex flex-wrap items-center gap-1 text-[11px] text-text-muted">
          Evalue sur le contenu de chaque nouveau clip. Exemples :<code className={chip}>{EXAMPLE_SHORT}</code>
          <code className={chip}>{EXAMPLE_PRICE}</code>
        </p>
      </div>
      <div className="grid grid-cols-2 gap-3">
        <FormField label="Action">
          <SelectField
            testId="trigger-action"
            value={actionType}
            choices={actionChoices}
            onChange={(type) => {
              setActionType(type);
              setValue('');
            }}
          />
        </FormField>
        <FormField label="Valeur">
          {actionType === PROJECT_ACTION ? (
            <SelectField testId="trigger-value" value={value} choices={projectChoices} onChange={setValue} />
          ) : (
            <input
              data-testid="trigger-value"
              value={value}
              placeholder={placeholder}
              onChange={(e) => setValue(e.target.value)}
              className={fieldClass}
            />
          )}
        </FormField>
      </div>
    </ModalForm>
  );
}
