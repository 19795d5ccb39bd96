// New clips reach the page one event each. They are handed on at most once per interval: the first
// after a quiet spell at once, those that follow within the interval together at its end. A burst
// (a client posting thousands of clips) then costs a few renders of the lists, not one per clip.

export interface ArrivalBatch<T> {
  add: (item: T) => void;
  /** Hands on what is waiting now (before an event that must see it) and keeps the pace. */
  flush: () => void;
  /** Hands on what is waiting and stops the timer: nothing that arrived is lost. */
  close: () => void;
}

/** `deliver` gets the items in the order they arrived. */
export function arrivalBatch<T>(deliver: (items: T[]) => void, intervalMs: number): ArrivalBatch<T> {
  let waiting: T[] = [];
  let timer: ReturnType<typeof setTimeout> | null = null;

  const flush = () => {
    if (waiting.length === 0) return;
    const items = waiting;
    waiting = [];
    deliver(items);
  };
  // The interval runs on while items keep coming, and ends after one without any.
  const tick = () => {
    timer = null;
    if (waiting.length === 0) return;
    flush();
    timer = setTimeout(tick, intervalMs);
  };

  return {
    add: (item) => {
      waiting.push(item);
      if (timer !== null) return;
      flush();
      timer = setTimeout(tick, intervalMs);
    },
    flush,
    close: () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      flush();
    },
  };
}
