// The actions a rule can take, as the form offers them and the list shows them, and the list's
// subtitle. The form offers only what the native rules engine runs.
import type { Project, Rule } from '../../api/types';
import { webUrlProblem, wholeNumberProblem } from '../../lib/inputChecks';
import type { Tint } from './Badge';
import { countText } from './countText';

export interface RuleAction {
  type: string;
  choice: string;
  badge: string;
  tint: Tint;
  /** The value field's placeholder; for the project action, the empty choice of its project list. */
  placeholder: string;
  /** The refusal of a value the action cannot use, or null. */
  check?: (value: string) => string | null;
}

/** A year: the engine reads any stored count, one it cannot read as 30 minutes and 0 or less as at once. */
export const EXPIRE_MAX_MINUTES = 525600;

/** The action whose value is a project id, which the user picks by the project's name. */
export const PROJECT_ACTION = 'project';

/** In the order of the form's choice list; the first is the form's default. */
export const RULE_ACTIONS: readonly RuleAction[] = [
  { type: PROJECT_ACTION, choice: 'Assigner au projet', badge: 'Projet', tint: 'accent', placeholder: 'Choisir un projet' },
  {
    type: 'expire',
    choice: 'Expirer dans X min',
    badge: 'Expiration',
    tint: 'amber',
    placeholder: '60',
    check: (value) => wholeNumberProblem(value, 1, EXPIRE_MAX_MINUTES, 'Expiration', 'minutes'),
  },
  { type: 'webhook', choice: 'Envoyer au webhook', badge: 'Webhook', tint: 'blue', placeholder: 'https://...' },
  {
    type: 'discord',
    choice: 'Envoyer sur Discord',
    badge: 'Discord',
    tint: 'indigo',
    placeholder: 'https://discord.com/api/webhooks/...',
    check: (value) => webUrlProblem(value, true),
  },
];

/** Actions an earlier form offered that the engine never ran: a stored one keeps its badge. */
const UNRUN_BADGES: Readonly<Record<string, string>> = { notion_page: 'Notion' };

export function ruleAction(type: string): RuleAction | undefined {
  return RULE_ACTIONS.find((a) => a.type === type);
}

export function ruleBadge(type: string): { text?: string; tint: Tint | null } {
  const action = ruleAction(type);
  return action ? { text: action.badge, tint: action.tint } : { text: UNRUN_BADGES[type], tint: null };
}

/** Why a stored rule does nothing whatever its switch says, or null when the engine runs it. */
export function unrunReason(rule: Rule): string | null {
  return ruleAction(rule.action_type) ? null : `Inactif : Brimel n'execute pas l'action "${rule.action_type}".`;
}

/** A rule's value as the list shows it: a project rule names its project while the project exists. */
export function ruleValueText(rule: Rule, projects: readonly Project[]): string {
  if (rule.action_type !== PROJECT_ACTION) return rule.action_value;
  return projects.find((p) => p.id === rule.action_value)?.name ?? rule.action_value;
}

/** "3 regles active (2 actives)": every rule, then the ones switched on when there are any. */
export function rulesSubtitle(rules: readonly Rule[]): string {
  const k = rules.filter((r) => r.is_active && unrunReason(r) === null).length;
  const on = k >= 1 ? ` (${k} active${k > 1 ? 's' : ''})` : '';
  return `${countText(rules.length, 'regle')} active${on}`;
}
