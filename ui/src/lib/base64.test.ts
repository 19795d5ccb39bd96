import { expect, test } from 'vitest';
import { base64ToBytes, bytesToBase64 } from './base64';

// Lengths around the size of the pieces the encoder converts at a time.
test.each([0, 1, 2, 3, 0x8000 - 1, 0x8000, 0x8000 * 3 + 2])('%i bytes of every value go to standard Base64 and back', (length) => {
  const bytes = Uint8Array.from({ length }, (_, i) => (i * 7 + (i >> 8)) & 0xff);
  const text = bytesToBase64(bytes);
  expect(text).toBe(btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join('')));
  expect(text.length).toBe(Math.ceil(length / 3) * 4);
  expect(base64ToBytes(text)).toStrictEqual(bytes);
});

test('a known value', () => {
  expect(bytesToBase64(new Uint8Array([0xfb, 0xff]))).toBe('+/8=');
});
