import { DndContext, rectIntersection, useDraggable } from '@dnd-kit/core';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { makeClip } from '../test/fixtures';
import { useProjectStore } from '../stores/projectStore';
import { dragAnnouncements, dragInstructions } from './dragAnnouncements';
import { ProjectNavRow } from './ProjectNavRow';
import { useDragToProject } from './useDragToProject';

const native = vi.hoisted(() => ({ calls: [] as [string, unknown][] }));
vi.mock('../api/bridge', () => ({
  invoke: (name: string, args: unknown) => {
    native.calls.push([name, args]);
    return Promise.resolve(null);
  },
  listen: () => Promise.resolve(() => undefined),
}));

// jsdom lays nothing out: give the card and the rows fixed places. The Inbox row lies 2 px under
// the card, so that any drag that started at all would reach it.
const boxes: Record<string, { top: number; height: number }> = {
  card: { top: 0, height: 20 },
  inbox: { top: 22, height: 30 },
  p1: { top: 200, height: 30 },
};

beforeEach(() => {
  native.calls = [];
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    const key = this.getAttribute('data-box');
    const box = key ? boxes[key] : { top: 0, height: 0 };
    const width = key ? 200 : 0;
    return { x: 0, y: box.top, top: box.top, left: 0, width, height: box.height, right: width, bottom: box.top + box.height, toJSON: () => ({}) } as DOMRect;
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Card() {
  const { setNodeRef, listeners, attributes } = useDraggable({ id: 'clip-1', data: { clip: makeClip('clip-1', { content: 'Facture numero 42 du client Borea, payee le 3 mars' }) } });
  return (
    <div ref={setNodeRef} data-box="card" {...listeners} {...attributes}>
      card
    </div>
  );
}

function Shell() {
  const { sensors, onDragEnd } = useDragToProject();
  return (
    <DndContext
      sensors={sensors}
      collisionDetection={rectIntersection}
      onDragEnd={onDragEnd}
      accessibility={{ announcements: dragAnnouncements, screenReaderInstructions: dragInstructions }}
    >
      <Card />
      <div data-box="inbox">
        <ProjectNavRow id="inbox" name="Inbox" color="#6366f1" readonly active={false} onClick={() => undefined} />
      </div>
      <div data-box="p1">
        <ProjectNavRow id="p1" name="Work" color="#2955ff" active={false} onClick={() => undefined} />
      </div>
    </DndContext>
  );
}

// The row measures its own element; put the box on it rather than on the wrapper.
function placeRows() {
  for (const [name, key] of [
    ['Inbox', 'inbox'],
    ['Work', 'p1'],
  ]) {
    screen.getByText(name).closest('[role="button"]')!.setAttribute('data-box', key);
  }
}

function drag(toY: number, button = 0) {
  const card = screen.getByText('card');
  fireEvent.mouseDown(card, { button, clientX: 10, clientY: 10 });
  // The move that passes the threshold only starts the drag; the card follows from the next one on.
  for (const y of [12, 10 + Math.min(toY - 10, 10), toY]) act(() => void fireEvent.mouseMove(document, { clientX: 10, clientY: y }));
  act(() => void fireEvent.mouseUp(document, { clientX: 10, clientY: toY }));
}

const assignments = () => native.calls.filter(([n]) => n === 'assign_clip_to_project').map(([, a]) => a);

test.each([
  ['a move under 5 px starts no drag', 13, 0, []],
  ['the right button never starts a drag', 40, 2, []],
  ['a drop elsewhere does nothing', 400, 0, []],
  ['a drop on the Inbox row assigns the clip to "inbox"', 40, 0, [{ clipId: 'clip-1', projectId: 'inbox' }]],
  ['a drop on a project row assigns the clip to it', 212, 0, [{ clipId: 'clip-1', projectId: 'p1' }]],
])('%s', async (_name, toY, button, expected) => {
  render(<Shell />);
  placeRows();
  drag(toY, button);
  await act(async () => undefined);
  expect(assignments()).toStrictEqual(expected);
});

test('a row under a dragged card says "Deposer" and hides its actions', () => {
  render(<Shell />);
  placeRows();
  const row = screen.getByText('Work').closest('[role="button"]') as HTMLElement;
  fireEvent.mouseEnter(row);
  expect(screen.queryByTitle('Renommer')).not.toBeNull();
  fireEvent.mouseDown(screen.getByText('card'), { button: 0, clientX: 10, clientY: 10 });
  for (const y of [20, 212]) act(() => void fireEvent.mouseMove(document, { clientX: 10, clientY: y }));
  expect(screen.getByText('Deposer')).toBeTruthy();
  expect(screen.queryByTitle('Renommer')).toBeNull();
  act(() => void fireEvent.mouseUp(document, { clientX: 10, clientY: 212 }));
  expect(screen.queryByText('Deposer')).toBeNull();
});

test("a screen reader hears French, with the clip's first words and the project's name, never an id", () => {
  useProjectStore.setState({ projects: [{ id: 'p1', name: 'Work', color: '#2955ff', created_at: 0, updated_at: 0 }] });
  render(<Shell />);
  placeRows();
  const live = () => document.querySelector('[id^="DndLiveRegion"]')?.textContent ?? '';
  const clip = 'Clip "Facture numero 42 du client Borea,"';
  expect(document.querySelector('[id^="DndDescribedBy"]')?.textContent).toBe(
    "Glissez le clip avec la souris sur un projet de la barre laterale pour l'y ranger.",
  );
  fireEvent.mouseDown(screen.getByText('card'), { button: 0, clientX: 10, clientY: 10 });
  act(() => void fireEvent.mouseMove(document, { clientX: 10, clientY: 20 }));
  expect(live()).toContain(`${clip} saisi.`);
  act(() => void fireEvent.mouseMove(document, { clientX: 10, clientY: 212 }));
  expect(live()).toContain(`${clip} au-dessus du projet "Work".`);
  act(() => void fireEvent.mouseUp(document, { clientX: 10, clientY: 212 }));
  expect(live()).toContain(`${clip} depose sur le projet "Work".`);
  expect(live()).not.toContain('clip-1');
});
