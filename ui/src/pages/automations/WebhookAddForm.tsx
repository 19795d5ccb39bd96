// The inline form under the webhook list. Only an http or https address with a host is sent: any
// other could only fail, delivery after delivery.
import { Plus } from 'lucide-react';
import { useRef, useState, type FormEvent } from 'react';
import type { Webhook } from '../../api/types';
import { api } from '../../api/api';
import { webUrlProblem } from '../../lib/inputChecks';
import { cn } from '../../lib/ui';
import { fieldClass, primaryButtonClass } from './TabLayout';

export function WebhookAddForm({ onAdded }: { onAdded: (webhook: Webhook) => void }) {
  const [name, setName] = useState('');
  const [url, setUrl] = useState('');
  const [adding, setAdding] = useState(false);
  const [refusal, setRefusal] = useState<string | null>(null);
  // Enter while a creation runs would store the webhook twice.
  const busy = useRef(false);
  const ready = name.trim() !== '' && url.trim() !== '';

  const add = async (e: FormEvent) => {
    e.preventDefault();
    if (!ready || busy.current) return;
    const problem = webUrlProblem(url);
    setRefusal(problem);
    if (problem !== null) return;
    busy.current = true;
    setAdding(true);
    try {
      onAdded(await api.createWebhook(name.trim(), url.trim()));
      setName('');
      setUrl('');
    } catch {
      // The fields keep their texts for another try.
    } finally {
      busy.current = false;
      setAdding(false);
    }
  };

  return (
    <form
      data-testid="webhook-add"
      onSubmit={(e) => void add(e)}
      className="flex max-w-[672px] flex-col gap-2 rounded-lg border border-border bg-surface p-3"
    >
      <h3 className="text-[11px] font-medium uppercase tracking-wider text-text-muted">Ajouter un webhook</h3>
      <div className="flex items-center gap-2">
        <input
          data-testid="webhook-name"
          value={name}
          placeholder="Nom"
          onChange={(e) => setName(e.target.value)}
          className={cn(fieldClass, 'w-36 shrink-0')}
        />
        <input
          data-testid="webhook-url"
          value={url}
          placeholder="https://..."
          onChange={(e) => setUrl(e.target.value)}
          className={cn(fieldClass, 'flex-1 font-mono')}
        />
        <button type="submit" data-testid="webhook-submit" disabled={!ready || adding} className={primaryButtonClass}>
          <Plus size={13} />
          Ajouter
        </button>
      </div>
      {refusal !== null && (
        <p data-testid="webhook-add-error" role="alert" className="text-[11px] text-red-400">
          {refusal}
        </p>
      )}
    </form>
  );
}
