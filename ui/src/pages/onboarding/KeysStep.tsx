import { KeyField, type KeyFieldProps } from './KeyField';
import { StepHeading } from './StepHeading';

export interface KeysStepProps {
  claudeKey: string;
  notionKey: string;
  discordUrl: string;
  onClaudeChange: (text: string) => void;
  onNotionChange: (text: string) => void;
  onDiscordChange: (text: string) => void;
  /** Why the keys cannot be stored as typed, or null. */
  problem?: string | null;
}

export function KeysStep(props: KeysStepProps) {
  const fields: KeyFieldProps[] = [
    {
      label: 'Claude API Key',
      type: 'password',
      value: props.claudeKey,
      placeholder: 'sk-ant-api03-...',
      onChange: props.onClaudeChange,
      hint: 'Classification IA, resume et traduction',
    },
    { label: 'Notion API Key', type: 'password', value: props.notionKey, placeholder: 'ntn_...', onChange: props.onNotionChange },
    {
      label: 'Discord Webhook URL',
      type: 'text',
      value: props.discordUrl,
      placeholder: 'https://discord.com/api/webhooks/...',
      onChange: props.onDiscordChange,
    },
  ];
  return (
    <div>
      <StepHeading
        title="Integrations (optionnel)"
        text="Ces cles activent la classification IA, la traduction, Notion et Discord."
      />
      <div className="mt-6 space-y-4">
        {fields.map((field) => (
          <KeyField key={field.label} {...field} />
        ))}
      </div>
      {props.problem && (
        <p role="alert" data-testid="onboarding-keys-problem" className="mt-3 text-[12px] text-red-400">
          {props.problem}
        </p>
      )}
    </div>
  );
}
