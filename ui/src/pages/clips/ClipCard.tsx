// One clip as a row of the history list and of the pinned page.
import { useDraggable } from '@dnd-kit/core';
import {
  BookOpen,
  Copy,
  ExternalLink,
  Eye,
  EyeOff,
  GripVertical,
  Languages,
  MessageSquare,
  Square,
  SquareCheck,
  Star,
  Trash2,
} from 'lucide-react';
import { memo, useCallback, useState, type CSSProperties, type MouseEvent } from 'react';
import type { Clip } from '../../api/types';
import { cn, contentTypeBorder } from '../../lib/ui';
import { useClipStore } from '../../stores/clipStore';
import { useProjectStore } from '../../stores/projectStore';
import { ClipActionButton } from './ClipActionButton';
import { ClipBadges } from './ClipBadges';
import { ClipBody } from './ClipBody';
import { offersThirdParty, offersTranslation, openableUrl } from './clipRules';
import { copySilently } from './copySilently';
import { ContextMenu } from './ContextMenu';
import { NotionPicker } from './NotionPicker';
import { ProjectAssignMenu } from './ProjectAssignMenu';
import { TranslationPanel } from './TranslationPanel';
import { useClipTranslation } from './useClipTranslation';
import { useDiscordSend } from './useDiscordSend';
import { useNotionFlow } from './useNotionFlow';

export interface ClipCardProps {
  clip: Clip;
  isSelected: boolean;
  onClick: () => void;
  bulkMode?: boolean;
  isChecked?: boolean;
  onToggle?: (id: string) => void;
  dupCount?: number;
}

function ClipCardView({ clip, isSelected, onClick, bulkMode = false, isChecked = false, onToggle, dupCount = 1 }: ClipCardProps) {
  const starClipAction = useClipStore((s) => s.starClipAction);
  const deleteClipAction = useClipStore((s) => s.deleteClipAction);
  const assignToProject = useClipStore((s) => s.assignToProject);
  const projects = useProjectStore((s) => s.projects);

  const [hovered, setHovered] = useState(false);
  const [revealed, setRevealed] = useState(false);
  const [menuAt, setMenuAt] = useState<{ x: number; y: number } | null>(null);
  const closeMenu = useCallback(() => setMenuAt(null), []);

  const notion = useNotionFlow(clip.id);
  const discord = useDiscordSend(clip.id);
  const translation = useClipTranslation(clip.id);

  const { attributes, listeners, setNodeRef, isDragging } = useDraggable({
    id: clip.id,
    data: { clip },
    disabled: bulkMode,
    attributes: { roleDescription: 'clip deplacable' },
  });

  const project = clip.project_id ? projects.find((p) => p.id === clip.project_id) : undefined;
  const thirdParty = offersThirdParty(clip);
  const stripShown = !bulkMode && (isSelected || hovered);
  // The strip is built the first time it shows: rows that only scroll past never pay for it.
  const [stripBuilt, setStripBuilt] = useState(false);
  if (stripShown && !stripBuilt) setStripBuilt(true);
  const content = clip.content ?? '';

  const onRowClick = () => {
    if (isDragging) return;
    if (bulkMode && onToggle) onToggle(clip.id);
    else onClick();
  };
  const onContextMenu = (e: MouseEvent) => {
    if (bulkMode) return;
    e.preventDefault();
    setMenuAt({ x: e.clientX, y: e.clientY });
  };

  const copy = () => copySilently(content);
  const toggleStar = () => {
    closeMenu();
    void starClipAction(clip.id, !clip.is_starred);
  };
  const remove = () => {
    closeMenu();
    void deleteClipAction(clip.id);
  };
  const sendDiscord = () => {
    closeMenu();
    void discord.send();
  };

  // The card stays in its place, faded; its copy under the pointer is the drag overlay's.
  const style: CSSProperties | undefined = isDragging ? { opacity: 0.45 } : undefined;

  return (
    <div
      ref={setNodeRef}
      data-testid={`clip-card-${clip.id}`}
      data-selected={isSelected || undefined}
      style={style}
      onClick={onRowClick}
      onContextMenu={onContextMenu}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      className={cn(
        'relative cursor-pointer rounded-md border-l-2 py-2 pl-6 pr-3 transition-colors',
        clip.is_secret ? 'border-l-red-500' : contentTypeBorder(clip.content_type),
        bulkMode && isChecked ? 'bg-accent/10' : isSelected ? 'bg-surface-elevated' : 'bg-surface hover:bg-surface-elevated',
        isDragging && 'shadow-xl ring-1 ring-accent',
      )}
    >
      {bulkMode ? (
        <span data-testid="clip-checkbox" className={cn('absolute left-1.5 top-2.5', isChecked ? 'text-accent' : 'text-text-muted')}>
          {isChecked ? <SquareCheck size={14} /> : <Square size={14} />}
        </span>
      ) : (
        <span
          data-testid="clip-drag-handle"
          title="Glisser vers un projet"
          {...attributes}
          {...listeners}
          className={cn(
            'absolute left-1 top-1/2 h-3.5 w-3.5 -translate-y-1/2 cursor-grab text-text-muted transition-opacity',
            hovered ? 'opacity-30 hover:opacity-60' : 'opacity-0',
          )}
        >
          {/* Drawn only while it can be seen: an icon per row costs more than the rest of the row. */}
          {(hovered || isDragging) && <GripVertical size={14} />}
        </span>
      )}

      <div className="min-w-0">
        <ClipBody clip={clip} revealed={revealed} />
        <ClipBadges clip={clip} project={project} dupCount={dupCount} bulkMode={bulkMode} />
        {translation.onDisplay && translation.translation && <TranslationPanel translation={translation.translation} />}
      </div>

      {!bulkMode && (stripBuilt || stripShown) && (
        <div
          data-testid="clip-actions"
          className={cn(
            // Fades in as it is built, and by its transition afterwards.
            'absolute right-2 top-1.5 flex animate-fade-in items-center gap-0.5 rounded-md border border-border bg-surface-elevated px-0.5 py-0.5 shadow-md transition-opacity duration-100',
            stripShown ? 'opacity-100' : 'pointer-events-none opacity-0',
          )}
        >
          {clip.is_secret && (
            <ClipActionButton
              testId="clip-action-reveal"
              title={revealed ? 'Masquer' : 'Reveler'}
              onClick={() => setRevealed((r) => !r)}
              className={cn(revealed && 'text-amber-400 hover:text-amber-300')}
            >
              {revealed ? <EyeOff size={13} /> : <Eye size={13} />}
            </ClipActionButton>
          )}
          {clip.content_type === 'url' && (
            <ClipActionButton testId="clip-action-open" title="Ouvrir URL" href={openableUrl(content)}>
              <ExternalLink size={13} />
            </ClipActionButton>
          )}
          <ClipActionButton testId="clip-action-copy" title="Copier" onClick={copy}>
            <Copy size={13} />
          </ClipActionButton>
          {thirdParty && (
            <ClipActionButton
              testId="clip-action-notion"
              title={notion.tooltip}
              onClick={() => void notion.onButton()}
              className={cn(
                notion.status === 'success' && 'text-emerald-400 hover:text-emerald-400',
                (notion.status === 'error' || notion.status === 'nokey') && 'text-red-400 hover:text-red-400',
                notion.pickerOpen && 'bg-accent-secondary/10',
              )}
            >
              <BookOpen size={13} />
            </ClipActionButton>
          )}
          {thirdParty && (
            <ClipActionButton
              testId="clip-action-discord"
              title={discord.tooltip}
              onClick={sendDiscord}
              className={cn(
                discord.status === 'success' && 'text-indigo-400 hover:text-indigo-400',
                discord.status === 'error' && 'text-red-400 hover:text-red-400',
              )}
            >
              <MessageSquare size={13} />
            </ClipActionButton>
          )}
          {offersTranslation(clip) && (
            <ClipActionButton
              testId="clip-action-translate"
              title={translation.tooltip}
              onClick={() => void translation.toggle()}
              className={cn(
                translation.status === 'loading' && 'animate-pulse',
                translation.status === 'error' && 'text-red-400 hover:text-red-400',
                translation.onDisplay && 'text-accent-secondary hover:text-accent-secondary',
              )}
            >
              <Languages size={13} />
            </ClipActionButton>
          )}
          <ClipActionButton
            testId="clip-action-star"
            title={clip.is_starred ? 'Desepingler' : 'Epingler'}
            onClick={toggleStar}
            className={cn(clip.is_starred && 'text-amber-400 hover:text-amber-300')}
          >
            <Star size={13} fill={clip.is_starred ? 'currentColor' : 'none'} />
          </ClipActionButton>
          <ProjectAssignMenu
            clipId={clip.id}
            currentProjectId={clip.project_id}
            projects={projects}
            onAssign={(clipId, projectId) => void assignToProject(clipId, projectId)}
          />
          <ClipActionButton testId="clip-action-delete" title="Supprimer" onClick={remove} className="hover:text-red-400">
            <Trash2 size={13} />
          </ClipActionButton>
        </div>
      )}

      {!bulkMode && thirdParty && notion.pickerOpen && (
        <div className="absolute right-2 top-9 z-20">
          <NotionPicker variant="inline" onPick={(page) => void notion.onChoose(page)} />
        </div>
      )}

      {!bulkMode && menuAt && (
        <ContextMenu
          x={menuAt.x}
          y={menuAt.y}
          clip={clip}
          projects={projects}
          onCopy={copy}
          onStar={toggleStar}
          onAssign={(projectId) => void assignToProject(clip.id, projectId)}
          onDiscord={thirdParty ? sendDiscord : undefined}
          onDelete={remove}
          onClose={closeMenu}
        />
      )}
    </div>
  );
}

/** Memoised on its inputs, so that list re-renders leave unchanged rows alone. */
export const ClipCard = memo(ClipCardView);
ClipCard.displayName = 'ClipCard';
