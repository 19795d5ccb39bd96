import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { Project, Rule } from '../../api/types';
import { useProjectStore } from '../../stores/projectStore';
import { deferred } from '../../test/deferred';
import type { FakeBridge } from '../../test/fakeBridge';
import { fail, installAnswers, makeRule, type Answers } from './testSupport';
import { TriggersTab } from './TriggersTab';
import { answerConfirms } from '../../test/confirm';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  useProjectStore.setState({ projects: [] });
});

const project = (id: string, name: string): Project => ({ id, name, color: '#2955ff', created_at: 0, updated_at: 0 });

let bridge: FakeBridge;

async function renderTab(rules: Rule[], answers: Answers = {}) {
  bridge = installAnswers({ get_rules: () => rules, ...answers });
  render(<TriggersTab />);
  await act(async () => undefined);
}

const subtitle = () => screen.getByTestId('tab-subtitle').textContent;
const card = (id: string) => screen.getByTestId(`rule-card-${id}`);
const cardIds = () => screen.queryAllByTestId(/^rule-card-/).map((c) => c.dataset.testid!.slice('rule-card-'.length));
const form = () => screen.queryByTestId('trigger-form');
const field = (name: 'name' | 'pattern' | 'value' | 'action') => screen.getByTestId(`trigger-${name}`) as HTMLInputElement;
const type = (name: 'name' | 'pattern' | 'value' | 'action', value: string) => fireEvent.change(field(name), { target: { value } });
const banner = () => screen.queryByTestId('trigger-form-error')?.textContent ?? null;
const submitButton = () => screen.getByTestId('trigger-submit') as HTMLButtonElement;

async function fillAndSubmit(name: string, pattern: string, value: string, action = 'webhook') {
  type('name', name);
  type('pattern', pattern);
  type('action', action);
  type('value', value);
  fireEvent.click(submitButton());
  await act(async () => undefined);
}

describe('the rule list', () => {
  test.each<[string, Rule[], string]>([
    ['no rule', [], '0 regles active'],
    ['one rule on', [makeRule('a')], '1 regle active (1 active)'],
    ['three rules, two on', [makeRule('a'), makeRule('b', { is_active: false }), makeRule('c')], '3 regles active (2 actives)'],
    ['two rules off', [makeRule('a', { is_active: false }), makeRule('b', { is_active: false })], '2 regles active'],
  ])('%s: the subtitle reads %j', async (_, rules, text) => {
    await renderTab(rules);
    expect(subtitle()).toBe(text);
    expect(cardIds()).toStrictEqual(rules.map((r) => r.id));
  });

  test('reads "Chargement..." until the rules arrive, then shows them in answer order with their badges', async () => {
    const answer = deferred<Rule[]>();
    await renderTab([], { get_rules: () => answer.promise });
    expect(subtitle()).toBe('Chargement...');
    expect(screen.getAllByText('Chargement...')).toHaveLength(2);
    await act(async () => answer.resolve([makeRule('b', { action_type: 'expire' }), makeRule('a', { action_type: 'unknown' })]));
    expect(cardIds()).toStrictEqual(['b', 'a']);
    expect(within(card('b')).getByTestId('badge').textContent).toBe('Expiration');
    expect(within(card('a')).getByTestId('badge').textContent).toBe('');
  });

  test('an empty list offers "Creer le premier trigger", which opens the form; a failed read shows the same', async () => {
    await renderTab([], { get_rules: fail('database is locked') });
    expect(subtitle()).toBe('0 regles active');
    expect(screen.getByText('Aucun trigger configure.')).toBeTruthy();
    fireEvent.click(screen.getByText('Creer le premier trigger'));
    expect(form()).not.toBeNull();
    expect(document.activeElement).toBe(field('name'));
  });

  test('a switch changes the card only after toggle_rule has succeeded; a failure changes nothing', async () => {
    const answer = deferred();
    await renderTab([makeRule('a'), makeRule('b')], { toggle_rule: () => answer.promise });
    fireEvent.click(within(card('a')).getByRole('switch'));
    expect(bridge.callsOf('toggle_rule')).toStrictEqual([{ id: 'a', active: false }]);
    expect(card('a').dataset.active).toBe('true');
    expect(subtitle()).toBe('2 regles active (2 actives)');
    await act(async () => answer.resolve(null));
    expect(card('a').dataset.active).toBe('false');
    expect(card('a').className).toContain('opacity-60');
    expect(card('b').dataset.active).toBe('true');
    expect(subtitle()).toBe('2 regles active (1 active)');

    bridge = installAnswers({ toggle_rule: fail('database is locked') });
    fireEvent.click(within(card('b')).getByRole('switch'));
    await act(async () => undefined);
    expect(card('b').dataset.active).toBe('true');
  });

  test.each<[string, boolean, Answers, string[]]>([
    ['declined', false, {}, ['a', 'b']],
    ['accepted', true, {}, ['b']],
    ['accepted but failing', true, { delete_rule: fail('database is locked') }, ['a', 'b']],
  ])('deleting, %s', async (_, yes, answers, left) => {
    const ask = answerConfirms(yes);
    await renderTab([makeRule('a'), makeRule('b')], answers);
    fireEvent.click(within(card('a')).getByTestId('delete-button'));
    await act(async () => undefined);
    expect(ask).toStrictEqual(['Supprimer ce trigger ?']);
    expect(bridge.callsOf('delete_rule')).toStrictEqual(yes ? [{ id: 'a' }] : []);
    expect(cardIds()).toStrictEqual(left);
  });
  test.each<[string, Partial<Rule>, string, string | null]>([
    ['notion_page, which the engine never ran', { action_type: 'notion_page' }, 'Notion', 'Inactif : Brimel n\'execute pas l\'action "notion_page".'],
    ['an action of no kind', { action_type: 'Project' }, '', 'Inactif : Brimel n\'execute pas l\'action "Project".'],
    ['an action the engine runs', { action_type: 'discord' }, 'Discord', null],
  ])('a stored rule switched on, %s: drawn off with its switch locked and the reason, or as it is', async (_, over, badge, reason) => {
    await renderTab([makeRule('a', over), makeRule('b')]);
    const runs = reason === null;
    expect(within(card('a')).getByTestId('badge').textContent).toBe(badge);
    expect(within(card('a')).queryByTestId('rule-unrun')?.textContent ?? null).toBe(reason);
    expect(card('a').dataset.active).toBe(String(runs));
    expect(card('a').className.includes('opacity-60')).toBe(!runs);
    const toggle = within(card('a')).getByRole('switch') as HTMLButtonElement;
    expect([toggle.getAttribute('aria-checked'), toggle.disabled]).toStrictEqual([String(runs), !runs]);
    expect(subtitle()).toBe(runs ? '2 regles active (2 actives)' : '2 regles active (1 active)');
  });

  test.each<[string, Partial<Rule>, string]>([
    ['a project rule shows its project\'s name', { action_type: 'project', action_value: 'p-1' }, 'Alpha'],
    ['a project rule whose project is gone shows the stored value', { action_type: 'project', action_value: 'p-9' }, 'p-9'],
    ['another action shows its value', { action_type: 'webhook', action_value: 'p-1' }, 'p-1'],
  ])('%s', async (_, over, shown) => {
    useProjectStore.setState({ projects: [project('p-1', 'Alpha')] });
    await renderTab([makeRule('a', over)]);
    expect(within(card('a')).getByTestId('rule-value').textContent).toBe(shown);
  });
});

describe('the form', () => {
  const openForm = async (answers: Answers = {}) => {
    await renderTab([makeRule('old')], answers);
    fireEvent.click(screen.getByText('Nouveau trigger'));
  };

  test.each<[string, string, string]>([
    ['', 'x+', '42'],
    ['   ', 'x+', '42'],
    ['Liens', '', '42'],
    ['Liens', ' \t ', '42'],
    ['Liens', 'x+', ''],
    ['Liens', 'x+', '   '],
  ])('name %j, pattern %j, value %j: "Tous les champs sont requis." and nothing sent', async (name, pattern, value) => {
    await openForm();
    await fillAndSubmit(name, pattern, value);
    expect(banner()).toBe('Tous les champs sont requis.');
    expect(bridge.callsOf('create_rule')).toStrictEqual([]);
    expect(form()).not.toBeNull();
  });

  test.each(['0', '-5', 'abc', '2.5', '1e3', '+15', '525601', '99999999999999999999'])(
    'an expiry of %j minutes is refused with the range, and nothing is sent',
    async (minutes) => {
      await openForm();
      await fillAndSubmit('Vite', 'x+', minutes, 'expire');
      expect(banner()).toBe('Expiration : entrez un nombre entier de 1 a 525600 minutes.');
      expect(bridge.callsOf('create_rule')).toStrictEqual([]);
      expect(field('value').value).toBe(minutes);
    },
  );

  test.each<[string, string | null]>([
    ['http://discord.com/api/webhooks/1/a', 'Adresse refusee : entrez une adresse https:// complete, avec son hote (ex: https://discord.com/api/webhooks/...).'],
    ['discord', 'Adresse refusee : entrez une adresse https:// complete, avec son hote (ex: https://discord.com/api/webhooks/...).'],
    ['https://discord.com/api/webhooks/1/a', null],
  ])('a Discord address %j: refused unless https with a host', async (url, refusal) => {
    await openForm({ create_rule: () => makeRule('new', { action_type: 'discord' }) });
    await fillAndSubmit('Vers Discord', 'x+', url, 'discord');
    expect(banner()).toBe(refusal);
    expect(bridge.callsOf('create_rule')).toHaveLength(refusal === null ? 1 : 0);
  });

  test.each(['1', '525600', ' 0015 '])('an expiry of %j minutes is sent', async (minutes) => {
    await openForm({ create_rule: () => makeRule('new', { action_type: 'expire' }) });
    await fillAndSubmit('Vite', 'x+', minutes, 'expire');
    expect(bridge.callsOf('create_rule')).toStrictEqual([{ name: 'Vite', pattern: 'x+', actionType: 'expire', actionValue: minutes.trim() }]);
    expect(form()).toBeNull();
  });

  test('a rule is created with trimmed texts, appended switched on, and the form closes', async () => {
    await openForm({ create_rule: (a) => makeRule('new', { name: a.name as string, pattern: a.pattern as string, action_type: a.actionType as string, action_value: a.actionValue as string }) });
    await fillAndSubmit('  Liens  ', ' github\\.com/\\S+ ', ' 30 ', 'expire');
    expect(bridge.callsOf('create_rule')).toStrictEqual([
      { name: 'Liens', pattern: 'github\\.com/\\S+', actionType: 'expire', actionValue: '30' },
    ]);
    expect(form()).toBeNull();
    expect(cardIds()).toStrictEqual(['old', 'new']);
    expect(card('new').dataset.active).toBe('true');
    expect(within(card('new')).getByText('github\\.com/\\S+')).toBeTruthy();
    expect(subtitle()).toBe('2 regles active (2 actives)');
  });

  test('a pattern the engine refuses shows its text in the banner, and the form keeps its fields', async () => {
    const refusal = 'Invalid regex: missing ): (';
    const save = deferred();
    let calls = 0;
    await openForm({ create_rule: () => (++calls === 1 ? Promise.reject(refusal) : save.promise) });
    await fillAndSubmit('Liens', '(', 'inbox');
    expect(banner()).toBe(refusal);
    expect([field('name').value, field('pattern').value, field('value').value]).toStrictEqual(['Liens', '(', 'inbox']);
    expect(cardIds()).toStrictEqual(['old']);
    expect(submitButton().textContent).toBe('Creer');

    // The banner stays up while a second save runs.
    fireEvent.click(submitButton());
    expect(submitButton().textContent).toBe('Sauvegarde...');
    expect(submitButton().disabled).toBe(true);
    expect(banner()).toBe(refusal);
    await act(async () => save.reject(new Error('disk I/O error')));
    expect(banner()).toBe('disk I/O error');
  });

  test('Enter again while a save runs sends the rule once', async () => {
    const save = deferred();
    await openForm({ create_rule: () => save.promise });
    await fillAndSubmit('Liens', 'x+', 'inbox');
    fireEvent.submit(field('name').form!);
    fireEvent.submit(field('name').form!);
    expect(bridge.callsOf('create_rule')).toHaveLength(1);
    await act(async () => save.resolve(makeRule('new')));
    expect(cardIds()).toStrictEqual(['old', 'new']);
  });

  test('choosing another action empties the value and shows its placeholder', async () => {
    await openForm();
    expect(field('action').value).toBe('project');
    expect([...field('action').querySelectorAll('option')].map((o) => o.textContent)).toStrictEqual([
      'Assigner au projet',
      'Expirer dans X min',
      'Envoyer au webhook',
      'Envoyer sur Discord',
    ]);
    type('action', 'webhook');
    expect(field('value').placeholder).toBe('https://...');
    type('value', 'inbox');
    type('action', 'expire');
    expect(field('value').value).toBe('');
    expect(field('value').placeholder).toBe('60');
  });

  test('the project action offers the projects by name and sends the chosen one\'s id; the card names it', async () => {
    useProjectStore.setState({ projects: [project('p-1', 'Alpha'), project('p-2', 'Factures')] });
    await openForm({
      create_rule: (a) => makeRule('new', { name: a.name as string, action_type: a.actionType as string, action_value: a.actionValue as string }),
    });
    const choices = () => [...field('value').querySelectorAll('option')].map((o) => [o.value, o.textContent]);
    expect(choices()).toStrictEqual([
      ['', 'Choisir un projet'],
      ['p-1', 'Alpha'],
      ['p-2', 'Factures'],
    ]);
    expect(field('value').value).toBe('');
    // No project chosen is a blank value.
    await fillAndSubmit('Factures', 'facture-\\d+', '', 'project');
    expect(banner()).toBe('Tous les champs sont requis.');

    type('value', 'p-2');
    fireEvent.click(submitButton());
    await act(async () => undefined);
    expect(bridge.callsOf('create_rule')).toStrictEqual([
      { name: 'Factures', pattern: 'facture-\\d+', actionType: 'project', actionValue: 'p-2' },
    ]);
    expect(within(card('new')).getByTestId('rule-value').textContent).toBe('Factures');
  });

  test('a click on the panel keeps the form; the backdrop, "Annuler" and the X close it, and it opens empty again', async () => {
    await openForm();
    for (const close of [() => screen.getByTestId('trigger-form'), () => screen.getByText('Annuler'), () => screen.getByTestId('trigger-form-close')]) {
      type('name', 'Liens');
      type('action', 'discord');
      fireEvent.click(screen.getByText('Pattern regex'));
      expect(form()).not.toBeNull();
      fireEvent.click(close());
      expect(form()).toBeNull();
      fireEvent.click(screen.getByText('Nouveau trigger'));
      expect([field('name').value, field('action').value]).toStrictEqual(['', 'project']);
    }
    expect(bridge.callsOf('create_rule')).toStrictEqual([]);
  });

  test('a save still running when the form is closed appends its rule, and leaves a form opened since open', async () => {
    const save = deferred();
    await openForm({ create_rule: () => save.promise });
    await fillAndSubmit('Liens', 'x+', 'inbox');
    fireEvent.click(screen.getByText('Annuler'));
    fireEvent.click(screen.getByText('Nouveau trigger'));
    type('name', 'Suivant');
    await act(async () => save.resolve(makeRule('late')));
    expect(cardIds()).toStrictEqual(['old', 'late']);
    expect(field('name').value).toBe('Suivant');
  });
});
