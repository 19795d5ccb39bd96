// The shell's command bridge as a test sees it: every call is recorded and answered by `answer`
// (null when none is given); an answer that throws becomes the call's rejection.
export interface FakeBridge {
  calls: [string, Record<string, unknown>][];
  callsOf: (name: string) => Record<string, unknown>[];
}

export type FakeAnswer = (name: string, args: Record<string, unknown>) => unknown;

export function installFakeBridge(answer: FakeAnswer = () => null): FakeBridge {
  const bridge: FakeBridge = {
    calls: [],
    callsOf: (name) => bridge.calls.filter(([n]) => n === name).map(([, args]) => args),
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
    listen: () => Promise.resolve(() => undefined),
  };
  return bridge;
}
