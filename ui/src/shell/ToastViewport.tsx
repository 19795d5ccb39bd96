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
  // In the strip that the shell and the dialogs leave free for it (useToastSpace).
  return (
    <div ref={column} data-testid="toast-column" className="pointer-events-none fixed bottom-4 right-4 z-[110] flex flex-col gap-2">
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
