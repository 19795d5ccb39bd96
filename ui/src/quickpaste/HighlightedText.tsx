import type { FuseResultMatch } from 'fuse.js';
import type { ReactNode } from 'react';

export interface HighlightedTextProps {
  text: string;
  matches?: readonly FuseResultMatch[];
  matchKey?: string;
  className?: string;
}

/** The text with the fuzzy ranges of its own field marked; ranges past the shown text are cut. */
export function HighlightedText({ text, matches, matchKey = 'content', className }: HighlightedTextProps) {
  const ranges = matches?.find((m) => m.key === matchKey)?.indices ?? [];
  const parts: ReactNode[] = [];
  let p = 0;
  for (const [start, end] of ranges) {
    if (start >= text.length) break;
    if (start > p) parts.push(text.slice(p, start));
    parts.push(
      <mark key={start} className="bg-transparent font-medium text-[#00d4ff]">
        {text.slice(Math.max(start, p), end + 1)}
      </mark>,
    );
    p = Math.max(p, end + 1);
  }
  if (p < text.length) parts.push(text.slice(p));
  return <span className={className}>{ranges.length === 0 ? text : parts}</span>;
}
