import { ChevronRight } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { api } from '../../api/api';
import { primaryButtonClass } from '../../lib/formStyles';
import { webUrlProblem } from '../../lib/inputChecks';
import { ModalBackdrop } from '../../lib/ModalFrame';
import { cn } from '../../lib/ui';
import { Spinner } from '../clips/Spinner';
import { KeysStep } from './KeysStep';
import { ReadyStep } from './ReadyStep';
import { ShortcutStep } from './ShortcutStep';
import { StepIndicator } from './StepIndicator';
import { kKeysStep, kLastStep, kShortcutStep, ONBOARDING_STEPS } from './steps';
import { WelcomeStep } from './WelcomeStep';

export interface OnboardingProps {
  onDone: () => void;
}

const kDefaultShortcut = 'Control+Shift+Space';

/**
 * First-run modal. Every failure is ignored: the flow goes on as if the save had worked. Only
 * finishing the last step stores `onboarding_done`, so a skipped onboarding comes back at the next start.
 */
export function Onboarding({ onDone }: OnboardingProps) {
  const [step, setStep] = useState(0);
  const [shortcut, setShortcut] = useState(kDefaultShortcut);
  const [claudeKey, setClaudeKey] = useState('');
  const [notionKey, setNotionKey] = useState('');
  const [discordUrl, setDiscordUrl] = useState('');
  // A Discord address that no post could reach keeps the step where it is, with the reason.
  const [keysProblem, setKeysProblem] = useState<string | null>(null);
  const [finishing, setFinishing] = useState(false);
  // Storing the keys takes a while (the secrets store seals each one): the button shows it and
  // takes no second click, which would store them again.
  const [savingKeys, setSavingKeys] = useState(false);
  const [savingShortcut, setSavingShortcut] = useState(false);
  // A save ends by moving to the next step: "Retour" meanwhile would be undone by that move.
  const saving = savingShortcut || savingKeys || finishing;
  // A shortcut recorded before the stored one has been read is the user's choice: keep it.
  const recorded = useRef(false);

  useEffect(() => {
    let live = true;
    api
      .getGlobalShortcut()
      .then((stored) => {
        if (live && !recorded.current && typeof stored === 'string' && stored !== '') setShortcut(stored);
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);

  const recordShortcut = (accelerator: string) => {
    recorded.current = true;
    setShortcut(accelerator);
  };

  const saveKeys = async () => {
    const keys: [string, string][] = [
      ['claude_api_key', claudeKey.trim()],
      ['notion_api_key', notionKey.trim()],
      ['discord_webhook_url', discordUrl.trim()],
    ];
    await Promise.allSettled(keys.filter(([, value]) => value !== '').map(([key, value]) => api.setSetting(key, value)));
    setClaudeKey('');
    setNotionKey('');
    setDiscordUrl('');
  };

  const next = async () => {
    if (step === kShortcutStep) {
      setSavingShortcut(true);
      await api.setGlobalShortcut(shortcut).catch(() => undefined);
      setSavingShortcut(false);
    }
    if (step === kKeysStep) {
      const problem = discordUrl.trim() === '' ? null : webUrlProblem(discordUrl, true);
      setKeysProblem(problem);
      if (problem) return;
      setSavingKeys(true);
      await saveKeys();
      setSavingKeys(false);
    }
    if (step < kLastStep) {
      setStep(step + 1);
      return;
    }
    setFinishing(true);
    await api.setSetting('onboarding_done', 'true').catch(() => undefined);
    setFinishing(false);
    onDone();
  };

  const views = [
    <WelcomeStep key="welcome" />,
    <ShortcutStep key="shortcut" shortcut={shortcut} onChange={recordShortcut} />,
    <KeysStep
      key="keys"
      claudeKey={claudeKey}
      notionKey={notionKey}
      discordUrl={discordUrl}
      onClaudeChange={setClaudeKey}
      onNotionChange={setNotionKey}
      onDiscordChange={setDiscordUrl}
      problem={keysProblem}
    />,
    <ReadyStep key="ready" />,
  ];

  return (
    // Nothing but its own buttons ends it: a click on the backdrop does nothing.
    <ModalBackdrop testId="onboarding" onClose={() => undefined} className="z-[100] bg-black/65 backdrop-blur-[8px]">
      <div
        role="dialog"
        aria-modal="true"
        aria-label={ONBOARDING_STEPS[step]}
        className="w-[480px] overflow-hidden rounded-2xl border border-border bg-surface shadow-2xl"
      >
        <div className="h-0.5 bg-surface-elevated">
          <div
            data-testid="onboarding-progress"
            className="h-full bg-accent transition-all duration-300"
            style={{ width: `${((step + 1) / ONBOARDING_STEPS.length) * 100}%` }}
          />
        </div>
        <div className="p-8">
          <StepIndicator current={step} />
          <div className="mt-8">{views[step]}</div>
          <div className="mt-8 flex items-center justify-between">
            <button
              type="button"
              data-testid="onboarding-back"
              disabled={saving}
              onClick={() => (step === 0 ? onDone() : setStep(step - 1))}
              className="text-[12px] text-text-muted transition-colors hover:text-text-primary disabled:cursor-not-allowed disabled:opacity-50 disabled:hover:text-text-muted"
            >
              {step === 0 ? 'Passer la configuration' : 'Retour'}
            </button>
            <button
              type="button"
              data-testid="onboarding-next"
              disabled={finishing || savingKeys}
              onClick={() => void next()}
              className={cn(primaryButtonClass, 'gap-1 rounded-lg px-4 py-2 text-[13px]')}
            >
              {savingKeys ? (
                <>
                  <Spinner size={14} />
                  Sauvegarde...
                </>
              ) : step < kLastStep ? (
                <>
                  Suivant
                  <ChevronRight size={14} />
                </>
              ) : finishing ? (
                'Demarrage...'
              ) : (
                'Commencer'
              )}
            </button>
          </div>
        </div>
      </div>
    </ModalBackdrop>
  );
}
