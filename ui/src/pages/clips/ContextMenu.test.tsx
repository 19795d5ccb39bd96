import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Project } from '../../api/types';
import { makeClip, makeProject } from '../../test/fixtures';
import { ContextMenu, type ContextMenuProps } from './ContextMenu';

let actions: Record<'onCopy' | 'onStar' | 'onAssign' | 'onDiscord' | 'onDelete' | 'onClose', ReturnType<typeof vi.fn>>;

beforeEach(() => {
  actions = {
    onCopy: vi.fn(),
    onStar: vi.fn(),
    onAssign: vi.fn(),
    onDiscord: vi.fn(),
    onDelete: vi.fn(),
    onClose: vi.fn(),
  };
  Object.assign(window, { innerWidth: 1024, innerHeight: 768 });
});

afterEach(cleanup);

function open(over: Partial<ContextMenuProps> = {}, projects: Project[] = []) {
  render(<ContextMenu x={10} y={20} clip={makeClip('c1')} projects={projects} {...actions} {...over} />);
  return screen.getByTestId('context-menu');
}

const labels = (menu: HTMLElement) => within(menu).getAllByRole('menuitem').map((b) => b.textContent);

describe('ContextMenu', () => {
  test('is named "ContextMenu"', () => {
    expect(ContextMenu.displayName).toBe('ContextMenu');
  });

  test.each([
    // pointer x, y → left, top
    [10, 20, 10, 20],
    [844, 528, 844, 528],
    [845, 529, 844, 528],
    [1024, 768, 844, 528], // the bottom right corner: exactly 180 px and 240 px from the edges
    [1023, 5, 844, 5],
    [3, 767, 3, 528],
  ])('opened at (%i, %i) sits at left %i, top %i', (x, y, left, top) => {
    const menu = open({ x, y });
    expect(menu.style.left).toBe(`${left}px`);
    expect(menu.style.top).toBe(`${top}px`);
  });

  test('is fixed, above everything and slides in', () => {
    const menu = open();
    expect(menu.className).toMatch(/\bfixed\b/);
    expect(menu.className).toMatch(/\bz-\[9999\]/);
    expect(menu.className).toMatch(/\banimate-slide-in\b/);
  });

  test('lists Copier, Epingler, Assigner au projet, Envoyer Discord, then Supprimer after a separator', () => {
    const menu = open();
    expect(labels(menu)).toEqual(['Copier', 'Epingler', 'Assigner au projet›', 'Envoyer Discord', 'Supprimer']);
    expect(within(menu).getByRole('separator')).toBeTruthy();
    expect(screen.getByTestId('context-menu-delete').className).toMatch(/text-red-400/);
  });

  test('a starred clip offers "Desepingler"', () => {
    const menu = open({ clip: makeClip('c1', { is_starred: true }) });
    expect(labels(menu)[1]).toBe('Desepingler');
  });

  test('without a Discord action the entry is not offered', () => {
    const menu = open({ onDiscord: undefined });
    expect(labels(menu)).toEqual(['Copier', 'Epingler', 'Assigner au projet›', 'Supprimer']);
  });

  test.each([
    ['context-menu-copy', 'onCopy'],
    ['context-menu-star', 'onStar'],
    ['context-menu-delete', 'onDelete'],
  ] as const)('%s calls %s, then closes the menu', (testId, action) => {
    open();
    fireEvent.click(screen.getByTestId(testId));
    expect(actions[action]).toHaveBeenCalledTimes(1);
    expect(actions.onClose).toHaveBeenCalledTimes(1);
  });

  test('"Envoyer Discord" calls the Discord action (which closes the menu itself)', () => {
    open();
    fireEvent.click(screen.getByTestId('context-menu-discord'));
    expect(actions.onDiscord).toHaveBeenCalledTimes(1);
  });

  test('the project submenu toggles, lists the projects and assigns, then closes', () => {
    open({}, [makeProject('p1', { name: 'Work', color: '#ec4899' }), makeProject('p2', { name: 'Home' })]);
    expect(screen.queryByTestId('context-menu-projects')).toBeNull();
    fireEvent.click(screen.getByTestId('context-menu-assign'));
    const sub = screen.getByTestId('context-menu-projects');
    expect(within(sub).getAllByRole('menuitem').map((b) => b.textContent)).toEqual(['Work', 'Home']);
    expect((sub.querySelector('span') as HTMLElement).style.backgroundColor).toBe('rgb(236, 72, 153)');
    expect(actions.onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId('context-menu-project-p2'));
    expect(actions.onAssign).toHaveBeenCalledWith('p2');
    expect(actions.onClose).toHaveBeenCalledTimes(1);
  });

  test('the entry toggles the submenu closed again', () => {
    open({}, [makeProject('p1')]);
    fireEvent.click(screen.getByTestId('context-menu-assign'));
    fireEvent.click(screen.getByTestId('context-menu-assign'));
    expect(screen.queryByTestId('context-menu-projects')).toBeNull();
  });

  test('without projects no submenu opens', () => {
    open();
    fireEvent.click(screen.getByTestId('context-menu-assign'));
    expect(screen.queryByTestId('context-menu-projects')).toBeNull();
    expect(actions.onClose).not.toHaveBeenCalled();
  });

  test('a mouse press outside closes it, one inside does not', () => {
    const menu = open();
    fireEvent.mouseDown(screen.getByTestId('context-menu-copy'));
    fireEvent.mouseDown(menu);
    expect(actions.onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.body);
    expect(actions.onClose).toHaveBeenCalledTimes(1);
  });

  test('clicks, presses and right clicks inside do not reach the elements around it', () => {
    const outer = { click: vi.fn(), down: vi.fn(), context: vi.fn() };
    render(
      <div onClick={outer.click} onMouseDown={outer.down} onContextMenu={outer.context}>
        <ContextMenu x={0} y={0} clip={makeClip('c1')} projects={[]} {...actions} />
      </div>,
    );
    const menu = screen.getByTestId('context-menu');
    fireEvent.click(screen.getByTestId('context-menu-copy'));
    fireEvent.mouseDown(menu);
    const notPrevented = fireEvent.contextMenu(menu);
    expect(outer.click).not.toHaveBeenCalled();
    expect(outer.down).not.toHaveBeenCalled();
    expect(outer.context).not.toHaveBeenCalled();
    expect(notPrevented).toBe(false);
  });
});
