// For tests: the machine's clock stopped at a chosen instant in a chosen time zone. Node reads TZ
// again whenever it changes, for Date and Intl alike.
import { vi } from 'vitest';

const env = (globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process.env;
const machineZone = env.TZ;

export function setZone(zone: string): void {
  env.TZ = zone;
}

/** Dates made from now on read `instant` (a UTC time) in `zone`. */
export function stopClockAt(zone: string, instant: string): void {
  setZone(zone);
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(instant));
}

export function restoreClock(): void {
  vi.useRealTimers();
  if (machineZone === undefined) delete env.TZ;
  else env.TZ = machineZone;
}
