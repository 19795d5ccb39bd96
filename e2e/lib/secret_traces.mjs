// Secrets made fresh at every run, and where pieces of one lie in the program's database files:
// what a deleted secret must not leave behind.

import { randomInt } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const kTracePiece = 8; // the index keeps terms and their prefixes, in lower case
const kTokenAlphabet = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789';

// Forty characters that the detector takes for a GitHub token, new at every run.
export function newToken() {
  let token = 'ghp_';
  for (let i = 0; i < 36; i++) token += kTokenAlphabet[randomInt(kTokenAlphabet.length)];
  return token;
}

// Where the token, or a piece of it of kTracePiece characters in either case, lies in the files.
export function tracesOf(token, dbFile) {
  const wanted = token.toLowerCase();
  const found = [];
  for (const file of [dbFile, `${dbFile}-wal`, `${dbFile}-shm`]) {
    if (!fs.existsSync(file)) continue;
    const bytes = fs.readFileSync(file).toString('latin1').toLowerCase();
    for (let at = 0; at + kTracePiece <= wanted.length; at++) {
      const piece = wanted.slice(at, at + kTracePiece);
      const pos = bytes.indexOf(piece);
      if (pos >= 0) found.push(`${path.basename(file)}@${pos}: ${piece}`);
    }
  }
  return found;
}
