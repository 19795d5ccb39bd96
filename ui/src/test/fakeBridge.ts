// The shell's command bridge as a test sees it: every call is recorded and answered by `answer`
// (null when none is given); an answer that throws becomes the call's rejection.
export interface FakeBridge {
  calls: [string, Record<string, unknown>][];
  callsOf: (name: string) => Record<string, unknown>[];
  /** Sends a native event to the page's listeners of that name. */
  emit: (event: string, payload?: unknown) => void;
}

export type FakeAnswer = (name: string, args: Record<string, unknown>) => unknown;

export function installFakeBridge(answer: FakeAnswer = () => null): FakeBridge {
  const listeners = new Set<[string, (event: { event: string; id: number; payload: unknown }) => void]>();
  const bridge: FakeBridge = {
    calls: [],
    callsOf: (name) => bridge.calls.filter(([n]) => n === name).map(([, args]) => args),
    emit: (event, payload = null) => {
      for (const [name, handler] of [...listeners]) if (name === event) handler({ event, id: 0, payload });
    },
  };
  (window as unknown as { __BRIMEL__: unknown }).__BRIMEL__ = {
    invoke: (name: string, args: Record<string, unknown>) => {
      bridge.calls.push([name, args]);
      try {
        return Promise.resolve(answer(name, args));
      } catch (e) {
        return Promise.reject(e);
      }
    },
    listen: (event: string, handler: (event: { event: string; id: number; payload: unknown }) => void) => {
      const entry: [string, typeof handler] = [event, handler];
      listeners.add(entry);
      return Promise.resolve(() => listeners.delete(entry));
    },
  };
  return bridge;
}
