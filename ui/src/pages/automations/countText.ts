/** "0 webhooks", "1 webhook", "2 webhooks": the count and the word, plural unless the count is 1. */
export function countText(n: number, word: string): string {
  return `${n} ${word}${n === 1 ? '' : 's'}`;
}
