import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import { AutomationsPage } from './AutomationsPage';
import { installAnswers, makeRule, makeWebhook, stats } from './testSupport';

afterEach(cleanup);

const tabs = () => screen.getAllByRole('tab');
const views = () => ['triggers-tab', 'webhooks-tab', 'deliveries-tab'].filter((id) => screen.queryByTestId(id));

test('three tabs; only the chosen one exists and it reads its data each time it is shown', async () => {
  const bridge = installAnswers({
    get_rules: () => [makeRule('a')],
    get_webhooks: () => [makeWebhook('w')],
    get_webhook_delivery_stats: () => stats(0, 0, 0),
    get_webhook_deliveries: () => [],
  });
  const page = render(<AutomationsPage />);
  await act(async () => undefined);
  expect(tabs().map((t) => t.textContent)).toStrictEqual(['Triggers', 'Webhooks', 'Livraisons']);
  expect(tabs().map((t) => t.getAttribute('aria-selected'))).toStrictEqual(['true', 'false', 'false']);
  expect(views()).toStrictEqual(['triggers-tab']);

  for (const [label, view] of [['Webhooks', 'webhooks-tab'], ['Livraisons', 'deliveries-tab'], ['Triggers', 'triggers-tab']]) {
    fireEvent.click(screen.getByText(label, { selector: '[role="tab"]' }));
    await act(async () => undefined);
    expect(views()).toStrictEqual([view]);
  }
  expect(bridge.calls.map(([name]) => name)).toStrictEqual([
    'get_rules',
    'get_webhooks',
    'get_webhook_deliveries',
    'get_webhook_delivery_stats',
    'get_rules',
  ]);

  // Leaving the page drops it: it comes back on "Triggers", loaded again.
  fireEvent.click(screen.getByText('Webhooks', { selector: '[role="tab"]' }));
  page.unmount();
  render(<AutomationsPage />);
  await act(async () => undefined);
  expect(views()).toStrictEqual(['triggers-tab']);
  expect(bridge.callsOf('get_rules')).toHaveLength(3);
});
