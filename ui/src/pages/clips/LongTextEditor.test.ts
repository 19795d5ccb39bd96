import { describe, expect, test } from 'vitest';
import { longestLineOver } from './LongTextEditor';

describe('longestLineOver', () => {
  test.each([
    ['no text', '', false],
    ['one line at the limit', 'x'.repeat(10), false],
    ['one line past it', 'x'.repeat(11), true],
    ['short lines', 'abc\ndef\n\nghi\n', false],
    ['the last line past it', 'abc\n' + 'x'.repeat(11), true],
    ['a middle line past it', 'abc\n' + 'x'.repeat(11) + '\ndef', true],
    ['lines at the limit with their breaks', 'x'.repeat(10) + '\n' + 'y'.repeat(10), false],
  ])('%s', (_, text, over) => {
    expect(longestLineOver(text, 10)).toBe(over);
  });
});
