// A masked, monospaced password field, with an eye button that shows or masks the text when the
// owner offers one. The field is uncontrolled on purpose: a controlled field would mirror every
// keystroke into its value attribute, and a password must never stand in the page's markup.
import { Eye, EyeOff } from 'lucide-react';
import { cn } from '../../lib/ui';

export interface CredentialPasswordFieldProps {
  testId: string;
  placeholder: string;
  shown: boolean;
  onChange: (text: string) => void;
  /** Shows the eye button, which calls this. */
  onToggleShown?: () => void;
  autoFocus?: boolean;
  className?: string;
}

export function CredentialPasswordField({ testId, placeholder, shown, onChange, onToggleShown, autoFocus, className }: CredentialPasswordFieldProps) {
  return (
    <div className="relative">
      <input
        data-testid={testId}
        type={shown ? 'text' : 'password'}
        autoFocus={autoFocus}
        autoComplete="off"
        spellCheck={false}
        placeholder={placeholder}
        onChange={(e) => onChange(e.target.value)}
        className={cn(
          'w-full min-w-0 rounded-md border border-border bg-surface-elevated px-2.5 py-1.5 font-mono text-[13px] text-text-primary outline-none placeholder:text-text-muted focus:border-accent',
          onToggleShown && 'pr-8',
          className,
        )}
      />
      {onToggleShown && (
        <button
          type="button"
          data-testid={`${testId}-toggle`}
          aria-label={shown ? 'Masquer' : 'Afficher'}
          onClick={onToggleShown}
          className="absolute right-2 top-1/2 -translate-y-1/2 text-text-muted hover:text-text-primary"
        >
          {shown ? <EyeOff size={14} /> : <Eye size={14} />}
        </button>
      )}
    </div>
  );
}
