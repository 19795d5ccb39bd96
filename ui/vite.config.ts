// Builds the page into ../dist as exactly three files (index.html, one script, one style sheet),
// all referenced relative to the document, which the native build then embeds.
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  plugins: [react()],
  base: './',
  // Files in a public folder would be copied into the output beside the three files.
  publicDir: false,
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    // Anything a module imports (an image, a font) goes inline: the page never asks for a fourth file.
    assetsInlineLimit: () => true,
    cssCodeSplit: false,
    // The polyfill is an inline script, which the page's content policy does not run.
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: 'assets/index-[hash].js',
        assetFileNames: 'assets/index-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
  },
});
