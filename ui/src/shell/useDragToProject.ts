import { MouseSensor, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { useCallback } from 'react';
import { useClipStore } from '../stores/clipStore';

/** A clip card dropped on a project row assigns the clip to that project. */
export function useDragToProject() {
  const assignToProject = useClipStore((s) => s.assignToProject);
  // The mouse sensor ignores the right button; 5 px of travel keeps a click a click.
  const sensors = useSensors(useSensor(MouseSensor, { activationConstraint: { distance: 5 } }));
  const onDragEnd = useCallback(
    ({ active, over }: DragEndEvent) => {
      if (over && over.id !== active.id) void assignToProject(String(active.id), String(over.id));
    },
    [assignToProject],
  );
  return { sensors, onDragEnd };
}
