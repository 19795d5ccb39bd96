// The shell's command bridge as a test sees it: every command answers null, every call is recorded.
export interface FakeBridge {
  calls: [string, Record<string, unknown>][];
  callsOf: (name: string) => Record<string, unknown>[];
}

export function installFakeBridge(): FakeBridge {
  const bridge: FakeBridge = {
    calls: [],
    callsOf: (name) => bridge.calls.filter(([n]) => n === name).map(([, args]) => args),
  };
  (window as unknown as { __BRIMEL__: unknown }).__BRIMEL__ = {
    invoke: (name: string, args: Record<string, unknown>) => {
      bridge.calls.push([name, args]);
      return Promise.resolve(null);
    },
    listen: () => Promise.resolve(() => undefined),
  };
  return bridge;
}
