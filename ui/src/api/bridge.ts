// The one place that talks to the shell's command bridge; everything else goes through here.

export interface BridgeEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type Unlisten = () => unknown;

interface ShellBridge {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: BridgeEvent) => void): Promise<Unlisten>;
}

function shell(): ShellBridge {
  const bridge = (window as unknown as { __BRIMEL__?: ShellBridge }).__BRIMEL__;
  if (!bridge) throw new Error('the native bridge is not available');
  return bridge;
}

/** Calls a native command with one object of named arguments; rejects with the error text. */
export function invoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return shell().invoke(name, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

/** Subscribes to a native event from any source; resolves to the function that removes it. */
export function listen<T>(event: string, handler: (event: BridgeEvent<T>) => void): Promise<Unlisten> {
  try {
    return shell().listen(event, handler as (event: BridgeEvent) => void);
  } catch (e) {
    return Promise.reject(e);
  }
}

/** Asks the shell to hide the page's own window. */
export function hideCurrentWindow(): Promise<unknown> {
  return invoke('plugin:window|hide', { label: 'main' });
}
