import { render } from '@testing-library/react';
import type { FuseResultMatch } from 'fuse.js';
import { expect, test } from 'vitest';
import { HighlightedText } from './HighlightedText';

// The text with marked runs in brackets.
function shown(text: string, matches?: FuseResultMatch[]) {
  const { container } = render(<HighlightedText text={text} matches={matches} />);
  return Array.from(container.firstChild!.childNodes, (n) => (n.nodeName === 'MARK' ? `[${n.textContent}]` : n.textContent)).join('');
}

test.each<[string, FuseResultMatch[] | undefined, string]>([
  ['no matches', undefined, 'hello world'],
  ['matches of another field only', [{ key: 'summary', indices: [[0, 3]] }], 'hello world'],
  ['two ranges', [{ key: 'content', indices: [[0, 1], [6, 8]] }], '[he]llo [wor]ld'],
  ['a range running past the shown line', [{ key: 'content', indices: [[9, 20]] }], 'hello wor[ld]'],
  ['a range beyond the shown line', [{ key: 'content', indices: [[0, 1], [15, 18]] }], '[he]llo world'],
])('%s', (_, matches, expected) => {
  expect(shown('hello world', matches)).toBe(expected);
});
