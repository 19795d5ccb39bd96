// jsdom lays nothing out: every box measures 0 and nothing scrolls. These stand-ins give elements
// the heights a test chooses and make scrollTo move the box, so measuring code (the list
// virtualiser) behaves as on screen. The getters are spies: vi.restoreAllMocks removes them.
import { vi } from 'vitest';

/**
 * Gives every element a height: its inline style height when it has one, else what `heightOf`
 * returns. An element's content (its scroll height) is its children stacked.
 */
export function fakeHeights(heightOf: (el: HTMLElement) => number, width = 320): void {
  function height(this: HTMLElement): number {
    const inline = parseFloat(this.style.height);
    return Number.isNaN(inline) ? heightOf(this) : inline;
  }
  function contentHeight(this: HTMLElement): number {
    const children = [...this.children] as HTMLElement[];
    return Math.max(height.call(this), children.reduce((sum, c) => sum + height.call(c), 0));
  }
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(height);
  vi.spyOn(Element.prototype, 'clientHeight', 'get').mockImplementation(height);
  vi.spyOn(Element.prototype, 'scrollHeight', 'get').mockImplementation(contentHeight);
  vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockReturnValue(width);
  vi.spyOn(Element.prototype, 'clientWidth', 'get').mockReturnValue(width);
}

/** Scrolls `el` to `top` as the user would: moves it and fires the scroll event. */
export function scrollTo(el: Element, top: number): void {
  el.scrollTop = top;
  el.dispatchEvent(new Event('scroll'));
}

/**
 * Lets programmatic scrolling (element.scrollTo) move elements, which jsdom lacks. As in a browser
 * the position changes at once and the scroll event follows later, not inside the caller.
 */
export function enableElementScrolling(): void {
  Element.prototype.scrollTo = function (this: Element, options?: ScrollToOptions | number) {
    if (typeof options !== 'object' || typeof options.top !== 'number') return;
    this.scrollTop = options.top;
    setTimeout(() => this.dispatchEvent(new Event('scroll')), 0);
  } as Element['scrollTo'];
}
