import { AlertCircle, Check, Info, X } from 'lucide-react';
import { useRef } from 'react';
import { cn } from '../lib/ui';
import { useToastStore, type ToastType } from '../stores/toastStore';
import { useToastSpace } from './useToastSpace';

const looks: Record<ToastType, { icon: typeof Check; iconClass: string; box: string }> = {
  success: { icon: Check, iconClass: 'text-accent', box: 'border-accent/40 text-text-primary' },
  error: { icon: AlertCircle, iconClass: 'text-red-400', box: 'border-red-500/40 text-red-400' },
  info: { icon: Info, iconClass: 'text-text-muted', box: 'border-border text-text-secondary' },
};

export function ToastViewport() {
  const { toasts, dismiss } = useToastStore();
  const column = useRef<HTMLDivElement>(null);
  useToastSpace(column, toasts.length > 0);
  if (toasts.length === 0) return null;
  // A bar across the window's foot, which the shell and the dialogs leave free for it
  // (useToastSpace): the toasts stand side by side, the newest at the right, so the bar is
  // one toast high unless the window is too narrow for them all.
  return (
    <div
      ref={column}
      data-testid="toast-column"
      className="pointer-events-none fixed inset-x-0 bottom-0 z-[110] flex flex-row flex-wrap items-center justify-end gap-2 border-t border-border bg-surface px-4 py-2"
    >
      {toasts.map((toast) => {
        const look = looks[toast.type] ?? looks.info;
        const Icon = look.icon;
        return (
          <div
            key={toast.id}
            role="status"
            className={cn(
              'pointer-events-auto flex max-w-sm animate-slide-in items-center gap-2 rounded-lg border bg-surface-elevated px-3 py-2 text-[13px] shadow-lg',
              look.box,
            )}
          >
            <Icon size={14} className={cn('shrink-0', look.iconClass)} />
            <span className="flex-1">{toast.message}</span>
            <button type="button" title="Fermer" aria-label="Fermer" onClick={() => dismiss(toast.id)} className="text-text-muted hover:text-text-primary">
              <X size={12} />
            </button>
          </div>
        );
      })}
    </div>
  );
}
