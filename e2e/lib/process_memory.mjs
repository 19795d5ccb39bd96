// Where a secret lies in another process's memory, as one who dumps it would find it: every
// readable mapping read through /proc/PID/mem. The secret (ASCII) is looked for as bytes and as
// UTF-16, the two forms the web engine keeps strings in.

import fs from 'node:fs';

const kChunk = 1 << 20;
// Random letters and digits: eight of them in a row occur nowhere by chance.
const kPiece = 8;

// The mappings of `pid` as { start, end, perms, name } (name: a file, [heap], [stack] or '').
export function mappingsOf(pid) {
  const found = [];
  for (const line of fs.readFileSync(`/proc/${pid}/maps`, 'utf8').split('\n')) {
    const m = /^([0-9a-f]+)-([0-9a-f]+) (\S{4}) \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (m) found.push({ start: BigInt(`0x${m[1]}`), end: BigInt(`0x${m[2]}`), perms: m[3], name: m[4] });
  }
  return found;
}

// What surrounds a hit, printable bytes as they are and the others as dots.
const around = (bytes, at, length) =>
  bytes
    .subarray(Math.max(0, at - 48), at + length + 48)
    .toString('latin1')
    .replace(/[^\x20-\x7e]/g, '.');

// The runs [start, end) of the pages of a mapping that are in memory or swapped out: the engine
// reserves tens of gigabytes it never touches, and reading those would take minutes.
function* residentRuns(pagemap, mapping) {
  const kPage = 4096n;
  const kBatch = 65536; // pages per read of the page map
  const entries = Buffer.alloc(kBatch * 8);
  let runStart = null;
  for (let page = mapping.start / kPage; page < mapping.end / kPage; page += BigInt(kBatch)) {
    const count = Number(mapping.end / kPage - page < BigInt(kBatch) ? mapping.end / kPage - page : BigInt(kBatch));
    const got = fs.readSync(pagemap, entries, 0, count * 8, page * 8n) / 8;
    for (let i = 0; i < count; i++) {
      // Bit 63: present, bit 62: swapped.
      const used = i < got && (entries.readUInt32LE(i * 8 + 4) & 0xc0000000) !== 0;
      const at = (page + BigInt(i)) * kPage;
      if (used && runStart === null) runStart = at;
      if (!used && runStart !== null) {
        yield [runStart, at];
        runStart = null;
      }
    }
  }
  if (runStart !== null) yield [runStart, mapping.end];
}

// Every place where one of `texts`, or a piece of it of kPiece characters, lies in the readable
// memory of `pid`: [{ text, form, address, mapping, context }], `address` where the whole text
// would start, `mapping` as mappingsOf gives it. Pieces count because a freed block keeps all but
// its first bytes, which malloc overwrites with its own links. The files' read-only mappings hold
// what is on disk, not what the process was given: they are skipped.
export function findInMemory(pid, texts) {
  const needles = [];
  for (const text of texts) {
    for (let at = 0; at + kPiece <= text.length; at++) {
      const piece = text.slice(at, at + kPiece);
      needles.push({ text, form: 'bytes', offset: at, bytes: Buffer.from(piece, 'latin1') });
      needles.push({ text, form: 'utf16', offset: at * 2, bytes: Buffer.from(piece, 'utf16le') });
    }
  }
  const found = new Map();
  const overlap = Math.max(...needles.map((n) => n.bytes.length)) - 1;
  const buffer = Buffer.alloc(kChunk + overlap);
  const mem = fs.openSync(`/proc/${pid}/mem`, 'r');
  const pagemap = fs.openSync(`/proc/${pid}/pagemap`, 'r');
  try {
    for (const mapping of mappingsOf(pid)) {
      // [vvar] and the like answer reads with an error.
      if (mapping.perms[0] !== 'r' || mapping.name === '[vvar]' || mapping.name === '[vsyscall]') continue;
      if (mapping.name.startsWith('/') && mapping.perms[1] !== 'w') continue;
      for (const [start, end] of residentRuns(pagemap, mapping)) {
        for (let at = start; at < end; at += BigInt(kChunk)) {
          const want = Number(end - at < BigInt(kChunk + overlap) ? end - at : BigInt(kChunk + overlap));
          let got;
          try {
            got = fs.readSync(mem, buffer, 0, want, at);
          } catch {
            break; // unmapped meanwhile
          }
          const seen = buffer.subarray(0, got);
          for (const needle of needles) {
            // A match that starts in the overlap is counted with the next chunk.
            for (let i = seen.indexOf(needle.bytes); i >= 0 && i < kChunk; i = seen.indexOf(needle.bytes, i + 1)) {
              // The pieces of one copy name the same start.
              const address = at + BigInt(i - needle.offset);
              const key = `${needle.text} ${needle.form} ${address}`;
              if (!found.has(key)) {
                found.set(key, { text: needle.text, form: needle.form, address, mapping, context: around(seen, i, needle.bytes.length) });
              }
            }
          }
        }
      }
    }
  } finally {
    fs.closeSync(pagemap);
    fs.closeSync(mem);
  }
  return [...found.values()];
}

const kArenaAlignment = 64n << 20n; // glibc's HEAP_MAX_SIZE on 64-bit machines

// Whether a mapping of `pid` is memory that glibc's malloc hands out, a thread's stack or the
// program's own data: all that the program's code writes into. Outside of these lie the web
// engine's own allocator's pages (and the other libraries' mappings of their own).
export function mallocOrStackMappings(pid, program) {
  const maps = mappingsOf(pid);
  const stackPointers = [];
  for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
    try {
      // "number arg1 … arg6 sp pc", or "running" / "-1 sp pc".
      const words = fs.readFileSync(`/proc/${pid}/task/${tid}/syscall`, 'utf8').trim().split(' ');
      if (words.length >= 3) stackPointers.push(BigInt(words[words.length - 2]));
    } catch {
      // gone meanwhile
    }
  }
  const mem = fs.openSync(`/proc/${pid}/mem`, 'r');
  const header = Buffer.alloc(16);
  const word = (at) => {
    try {
      return fs.readSync(mem, header, 0, 16, at) === 16 ? [header.readBigUInt64LE(0), header.readBigUInt64LE(8)] : null;
    } catch {
      return null;
    }
  };
  // A heap of a thread's arena starts on the alignment with its header, whose first word points at
  // the arena's state: just past the header of the arena's first heap.
  const arenaStarts = maps.filter((m) => m.name === '' && m.start % kArenaAlignment === 0n).map((m) => m.start);
  const isArenaHeap = (m) => {
    if (m.start % kArenaAlignment !== 0n) return false;
    const state = word(m.start)?.[0];
    return state !== undefined && arenaStarts.some((start) => state > start && state < start + 0x100n);
  };
  // A block that malloc gave a mapping of its own starts with its chunk header: no previous size,
  // and its size with the "mapped" bit.
  const isMappedChunk = (m) => {
    const [previous, size] = word(m.start) ?? [];
    return previous === 0n && size === ((m.end - m.start) | 2n);
  };
  try {
    return maps.filter((m, i) => {
      if (m.name === '[heap]' || m.name === '[stack]' || m.name === program) return true;
      if (m.name !== '' || m.perms[1] !== 'w') return false;
      // The program's zero-filled data follows its file's last mapping.
      if (i > 0 && maps[i - 1].name === program && maps[i - 1].end === m.start) return true;
      if (isArenaHeap(m)) return true;
      if (stackPointers.some((sp) => sp >= m.start && sp < m.end)) return true;
      return isMappedChunk(m);
    });
  } finally {
    fs.closeSync(mem);
  }
}

// A hit as the log words it.
export function describeHit(hit, label) {
  const m = hit.mapping;
  return `${label} (${hit.form}) at 0x${hit.address.toString(16)} in ${m.start.toString(16)}-${m.end.toString(16)} ${m.perms} ${m.name}: ${hit.context}`.trimEnd();
}

// The processes of a sandbox's tree whose command line names `program` (the web engine's helpers).
export function helperProcesses(sandbox, program) {
  return sandbox.processes().filter((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1').split('\0')[0].endsWith(program);
    } catch {
      return false;
    }
  });
}
