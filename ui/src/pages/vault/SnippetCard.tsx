// One snippet: its type and title, the start of its content and its shortcut, with copy, edit and
// delete buttons that show while the pointer is over the card.
import { Check, Copy, Pencil, Trash2, type LucideIcon } from 'lucide-react';
import type { VaultItem } from '../../api/types';
import { copyThroughNative } from '../../lib/nativeCopy';
import { cn, truncateText } from '../../lib/ui';
import { useTimedStatus } from '../clips/useTimedStatus';
import { snippetBadgeColor } from './snippetRules';

const COPIED_MS = 1500;
const PREVIEW_LENGTH = 120;

export interface SnippetCardProps {
  item: VaultItem;
  onEdit: () => void;
  onDelete: () => void;
}

interface CardButtonProps {
  icon: LucideIcon;
  title: string;
  testId: string;
  onClick: () => void;
  className?: string;
}

function CardButton({ icon: Icon, title, testId, onClick, className }: CardButtonProps) {
  return (
    <button
      type="button"
      data-testid={testId}
      title={title}
      aria-label={title}
      onClick={onClick}
      className={cn(
        'flex h-6 w-6 items-center justify-center rounded text-text-muted transition-colors hover:bg-surface-elevated hover:text-text-primary',
        className,
      )}
    >
      <Icon size={13} />
    </button>
  );
}

export function SnippetCard({ item, onEdit, onDelete }: SnippetCardProps) {
  const [copied, showCopied] = useTimedStatus(false);

  // Either clipboard will do; a refusal by both is not worth telling.
  const copy = async () => {
    await copyThroughNative(item.content);
    showCopied(true, COPIED_MS);
  };

  return (
    <div data-testid={`snippet-card-${item.id}`} className="group rounded-lg border border-border bg-surface px-3 py-2.5 transition-colors hover:bg-surface-elevated">
      <div className="flex min-w-0 items-center gap-2">
        <span
          data-testid="snippet-type-badge"
          className={cn('shrink-0 rounded px-1.5 py-px text-[9px] font-semibold uppercase leading-4 text-white', snippetBadgeColor(item.type))}
        >
          {item.type}
        </span>
        <span data-testid="snippet-card-title" className="min-w-0 flex-1 truncate text-[13px] font-medium text-text-primary">
          {item.title}
        </span>
        <div className="flex shrink-0 items-center gap-0.5 opacity-0 transition-opacity group-hover:opacity-100">
          <CardButton
            icon={copied ? Check : Copy}
            title="Copier"
            testId="snippet-copy"
            onClick={() => void copy()}
            className={cn(copied && 'text-accent hover:text-accent')}
          />
          <CardButton icon={Pencil} title="Modifier" testId="snippet-edit" onClick={onEdit} />
          <CardButton icon={Trash2} title="Supprimer" testId="snippet-delete" onClick={onDelete} className="hover:text-red-400" />
        </div>
      </div>
      <p data-testid="snippet-preview" className="mt-1 line-clamp-2 whitespace-pre-wrap break-words font-mono text-[11px] leading-4 text-text-secondary">
        {truncateText(item.content, PREVIEW_LENGTH)}
      </p>
      {item.shortcut && (
        <span data-testid="snippet-shortcut-chip" className="mt-1.5 inline-block rounded bg-accent/15 px-1.5 py-px font-mono text-[10px] text-accent">
          /{item.shortcut}
        </span>
      )}
    </div>
  );
}
