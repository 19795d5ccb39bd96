// The dragged clip card, drawn over the whole window: the card in the list stays in place, and a
// copy under the pointer is not cut at the edge of the list's column.
import { DragOverlay, useDndContext } from '@dnd-kit/core';
import { createPortal } from 'react-dom';
import type { Clip } from '../api/types';
import { cn, contentTypeBorder } from '../lib/ui';
import { ClipBody } from '../pages/clips/ClipBody';

export function ClipDragOverlay() {
  const { active } = useDndContext();
  const clip = active?.data.current?.clip as Clip | undefined;
  return createPortal(
    <DragOverlay dropAnimation={null} zIndex={60}>
      {clip ? (
        <div
          data-testid="clip-drag-overlay"
          className={cn(
            'cursor-grabbing rounded-md border-l-2 bg-surface-elevated py-2 pl-6 pr-3 opacity-90 shadow-xl ring-1 ring-accent',
            clip.is_secret ? 'border-l-red-500' : contentTypeBorder(clip.content_type),
          )}
        >
          <ClipBody clip={clip} revealed={false} />
        </div>
      ) : null}
    </DragOverlay>,
    document.body,
  );
}
