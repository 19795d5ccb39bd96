// The actions a rule can take, as the form offers them and the list shows them, and the list's
// subtitle.
import type { Rule } from '../../api/types';
import type { Tint } from './Badge';
import { countText } from './countText';

export interface RuleAction {
  type: string;
  choice: string;
  badge: string;
  tint: Tint;
  placeholder: string;
}

/** In the order of the form's choice list; the first is the form's default. */
export const RULE_ACTIONS: readonly RuleAction[] = [
  { type: 'project', choice: 'Assigner au projet', badge: 'Projet', tint: 'accent', placeholder: 'ID ou nom du projet' },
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

/** "3 regles active (2 actives)": every rule, then the ones switched on when there are any. */
export function rulesSubtitle(rules: readonly Rule[]): string {
  const k = rules.filter((r) => r.is_active).length;
  const on = k >= 1 ? ` (${k} active${k > 1 ? 's' : ''})` : '';
  return `${countText(rules.length, 'regle')} active${on}`;
}
