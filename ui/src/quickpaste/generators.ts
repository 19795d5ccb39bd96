// Values the "/" mode makes on the spot.

export interface Generator {
  id: string;
  label: string;
  hint: string;
}

export const GENERATORS: readonly Generator[] = [
  { id: 'uuid', label: 'UUID v4', hint: '/uuid' },
  { id: 'date', label: 'Date ISO', hint: '/date' },
  { id: 'time', label: 'Heure', hint: '/time' },
  { id: 'ts', label: 'Timestamp', hint: '/ts' },
];

const two = (n: number) => String(n).padStart(2, '0');

/** A random version 4 UUID; random bytes work where `randomUUID` needs a secure context. */
function uuidV4(): string {
  const b = crypto.getRandomValues(new Uint8Array(16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** The generator's value now; the date is the UTC day, the time the local one. */
export function generateValue(id: string, now = new Date()): string {
  switch (id) {
    case 'uuid':
      return uuidV4();
    case 'date':
      return now.toISOString().slice(0, 10);
    case 'time':
      return `${two(now.getHours())}:${two(now.getMinutes())}:${two(now.getSeconds())}`;
    case 'ts':
      return String(now.getTime());
    default:
      return '';
  }
}
