// The actions a rule can take, as the form offers them and the list shows them, and the list's
// subtitle.
import type { Project, Rule } from '../../api/types';
import type { Tint } from './Badge';
import { countText } from './countText';

export interface RuleAction {
  type: string;
  choice: string;
  badge: string;
  tint: Tint;
  /** The value field's placeholder; for the project action, the empty choice of its project list. */
  placeholder: string;
}

/** The action whose value is a project id, which the user picks by the project's name. */
export const PROJECT_ACTION = 'project';

/** In the order of the form's choice list; the first is the form's default. */
export const RULE_ACTIONS: readonly RuleAction[] = [
  { type: PROJECT_ACTION, choice: 'Assigner au projet', badge: 'Projet', tint: 'accent', placeholder: 'Choisir un projet' },
  { type: 'expire', choice: 'Expirer dans X min', badge: 'Expiration', tint: 'amber', placeholder: '60' },
  { type: 'webhook', choice: 'Envoyer au webhook', badge: 'Webhook', tint: 'blue', placeholder: 'https://...' },
  {
    type: 'discord',
    choice: 'Envoyer sur Discord',
    badge: 'Discord',
    tint: 'indigo',
    placeholder: 'https://discord.com/api/webhooks/...',
  },
  { type: 'notion_page', choice: 'Envoyer sur Notion', badge: 'Notion', tint: 'accent', placeholder: 'ID de la page Notion' },
];

export function ruleAction(type: string): RuleAction | undefined {
  return RULE_ACTIONS.find((a) => a.type === type);
}

/** A rule's value as the list shows it: a project rule names its project while the project exists. */
export function ruleValueText(rule: Rule, projects: readonly Project[]): string {
  if (rule.action_type !== PROJECT_ACTION) return rule.action_value;
  return projects.find((p) => p.id === rule.action_value)?.name ?? rule.action_value;
}

/** "3 regles active (2 actives)": every rule, then the ones switched on when there are any. */
export function rulesSubtitle(rules: readonly Rule[]): string {
  const k = rules.filter((r) => r.is_active).length;
  const on = k >= 1 ? ` (${k} active${k > 1 ? 's' : ''})` : '';
  return `${countText(rules.length, 'regle')} active${on}`;
}
