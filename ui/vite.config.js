import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const tu = path.dirname(fileURLToPath(import.meta.url));

// Build settings shared with the native side: read from config/settings.cmake
// so the interface shows the same default PIN, API address and version.
function nastaveniaBuildu() {
  const hodnoty = {};
  try {
    const text = readFileSync(path.join(tu, '..', 'config', 'settings.cmake'), 'utf8');
    for (const m of text.matchAll(/^\s*set\(\s*(TV_[A-Z0-9_]+)\s+"([^"]*)"\s*\)/gm)) {
      hodnoty[m[1]] = m[2];
    }
  } catch {
    // the defaults below hold
  }
  return {
    verzia: hodnoty.TV_VERZIA ?? '0.8.4',
    pin: hodnoty.TV_PIN_PREDVOLENY ?? '1234',
    api: hodnoty.TV_API_PREDVOLENA ?? 'https://api.tellavora.sk',
    portal: hodnoty.TV_PORTAL_ADRESA ?? 'portal.tellavora.sk',
    znacka: hodnoty.TV_ZNACKA_DOCHADZKA ?? 'app.dorsavita.sk',
  };
}

const n = nastaveniaBuildu();

export default defineConfig({
  root: tu,
  base: '/',
  publicDir: false,
  plugins: [svelte()],
  define: {
    __TV_VERZIA__: JSON.stringify(n.verzia),
    __TV_PIN__: JSON.stringify(n.pin),
    __TV_API__: JSON.stringify(n.api),
    __TV_PORTAL__: JSON.stringify(n.portal),
    __TV_ZNACKA__: JSON.stringify(n.znacka),
  },
  build: {
    // CMake passes the output folder; a plain `npm run build` writes ui/dist.
    outDir: process.env.TV_UI_VYSTUP || path.join(tu, 'dist'),
    emptyOutDir: true,
    assetsDir: 'assets',
    modulePreload: { polyfill: false },
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    rollupOptions: {
      input: path.join(tu, 'index.html'),
      output: {
        // The shell serves exactly these three paths.
        entryFileNames: 'assets/index-BGOyFvrp.js',
        chunkFileNames: 'assets/index-BGOyFvrp-[name].js',
        assetFileNames: (a) =>
          (a.names ?? [a.name]).some((x) => String(x).endsWith('.css'))
            ? 'assets/index-CEuRYa5U.css'
            : 'assets/[name][extname]',
        inlineDynamicImports: true,
      },
    },
  },
  test: {
    environment: 'node',
    include: ['test/**/*.test.js'],
  },
});
