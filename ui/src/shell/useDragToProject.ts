import { MouseSensor, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { useCallback } from 'react';
import { useClipStore } from '../stores/clipStore';

// The mouse sensor ignores the right button; 5 px of travel keeps a click a click. One object for
// the page's life: new options would make new sensors, and the page under them would render again.
const MOUSE_OPTIONS = { activationConstraint: { distance: 5 } };

/** A clip card dropped on a project row assigns the clip to that project. */
export function useDragToProject() {
  const assignToProject = useClipStore((s) => s.assignToProject);
  const sensors = useSensors(useSensor(MouseSensor, MOUSE_OPTIONS));
  const onDragEnd = useCallback(
    ({ active, over }: DragEndEvent) => {
      if (over && over.id !== active.id) void assignToProject(String(active.id), String(over.id));
    },
    [assignToProject],
  );
  return { sensors, onDragEnd };
}
