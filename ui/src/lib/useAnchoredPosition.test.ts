import { describe, expect, test } from 'vitest';
import { anchoredPlace, WINDOW_MARGIN_PX as M } from './useAnchoredPosition';

const view = { width: 800, height: 600 };
const size = { width: 200, height: 150 };
const button = (left: number, top: number) => ({ left, right: left + 24, top, bottom: top + 24 });

describe('anchoredPlace', () => {
  test.each([
    ['under the button, right edges together', button(400, 100), 'right', { left: 224, top: 128 }],
    ['under the button, left edges together', button(400, 100), 'left', { left: 400, top: 128 }],
    ['pushed in from the left edge', button(20, 100), 'right', { left: M, top: 128 }],
    ['pushed in from the right edge', button(700, 100), 'left', { left: 800 - M - 200, top: 128 }],
    ['above the button near the bottom', button(400, 500), 'right', { left: 224, top: 500 - 4 - 150 }],
  ] as const)('%s', (_, anchor, align, place) => {
    expect(anchoredPlace(anchor, size, view, align)).toEqual(place);
  });

  test('a popup taller than the room above and below ends at the bottom margin, inside the window', () => {
    const tall = { width: 200, height: 580 };
    expect(anchoredPlace(button(400, 300), tall, view)).toEqual({ left: 224, top: 600 - M - 580 });
  });
});
