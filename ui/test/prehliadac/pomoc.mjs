// Helpers of the browser tests: the built bundle served on 127.0.0.1, Debian's
// chromium driven by playwright-core, and a fake native bridge that records
// every call, answers per command and emits events.
import { chromium } from 'playwright-core';
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const tu = path.dirname(fileURLToPath(import.meta.url));
export const UI = path.resolve(tu, '..', '..');

/** A private temporary folder, removed when the process ends. */
export function docasny(meno) {
  const d = fs.mkdtempSync(path.join(os.tmpdir(), `tv-ui-${meno}-`));
  process.on('exit', () => fs.rmSync(d, { recursive: true, force: true }));
  return d;
}

/**
 * The built bundle: TV_UI_DIST when set (the build tree's output), otherwise a
 * fresh build into a temporary folder.
 */
export function zostava() {
  const dany = process.env.TV_UI_DIST;
  if (dany) {
    if (!fs.existsSync(path.join(dany, 'index.html'))) throw new Error(`no bundle in ${dany}`);
    return dany;
  }
  const vystup = path.join(docasny('dist'), 'dist');
  const r = spawnSync(process.execPath, [path.join(UI, 'node_modules', 'vite', 'bin', 'vite.js'), 'build', '--logLevel', 'error'], {
    cwd: UI,
    env: { ...process.env, TV_UI_VYSTUP: vystup },
    stdio: 'inherit',
  });
  if (r.status !== 0) throw new Error('vite build failed');
  return vystup;
}

const TYPY = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css' };

/** Serves a folder on 127.0.0.1 with a port of the system's choice. */
export async function server(koren) {
  const s = http.createServer((req, res) => {
    const cesta = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const subor = path.resolve(koren, '.' + (cesta === '/' ? '/index.html' : cesta));
    if (!subor.startsWith(path.resolve(koren) + path.sep) || !fs.existsSync(subor) || !fs.statSync(subor).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPY[path.extname(subor)] ?? 'application/octet-stream' });
    fs.createReadStream(subor).pipe(res);
  });
  await new Promise((ok) => s.listen(0, '127.0.0.1', ok));
  return { adresa: `http://127.0.0.1:${s.address().port}`, zavri: () => new Promise((ok) => s.close(ok)) };
}

/** Debian's chromium, headless, with a private home and XDG folders. */
export async function prehliadac() {
  const domov = docasny('domov');
  for (const d of ['config', 'cache', 'data']) fs.mkdirSync(path.join(domov, d));
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    timeout: 120_000,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
    env: {
      ...process.env,
      HOME: domov,
      XDG_CONFIG_HOME: path.join(domov, 'config'),
      XDG_CACHE_HOME: path.join(domov, 'cache'),
      XDG_DATA_HOME: path.join(domov, 'data'),
    },
  });
}

// Runs in the page before any script of it. `nastavenie` holds the answers:
// { odpovede: { name: {hodnota} | {chyba} | {caka: true} }, okno, jazyk, ua, dotyk }.
function falosnyMost(nastavenie) {
  const odpovede = nastavenie.odpovede || {};
  const posluchaci = {};
  const cakajuce = {};
  const volania = [];
  const kopia = (v) => (v === undefined ? null : JSON.parse(JSON.stringify(v)));
  if (nastavenie.jazyk !== undefined) {
    Object.defineProperty(Navigator.prototype, 'language', { get: () => nastavenie.jazyk, configurable: true });
  }
  if (nastavenie.ua !== undefined) {
    Object.defineProperty(Navigator.prototype, 'userAgent', { get: () => nastavenie.ua, configurable: true });
    Object.defineProperty(Navigator.prototype, 'maxTouchPoints', { get: () => nastavenie.dotyk || 0, configurable: true });
  }
  window.__falosny = {
    volania,
    nastav(nazov, odpoved) {
      odpovede[nazov] = odpoved;
    },
    emit(udalost) {
      for (const f of [...(posluchaci[udalost] || [])]) f({ event: udalost, payload: { necitat: true } });
    },
    pocet(nazov) {
      return volania.filter((v) => v.typ === 'invoke' && v.nazov === nazov).length;
    },
    cakajuce(nazov) {
      return (cakajuce[nazov] || []).length;
    },
    vyries(nazov, hodnota) {
      const c = (cakajuce[nazov] || []).shift();
      if (!c) throw new Error(`nothing waits for ${nazov}`);
      c.ok(kopia(hodnota));
    },
    odmietni(nazov, veta) {
      const c = (cakajuce[nazov] || []).shift();
      if (!c) throw new Error(`nothing waits for ${nazov}`);
      c.zle(veta);
    },
  };
  window.__TELLAVORA__ = {
    windowLabel: nastavenie.okno || 'main',
    invoke(nazov, args) {
      volania.push({ typ: 'invoke', nazov, args: kopia(args) });
      const o = odpovede[nazov];
      if (!o) return Promise.resolve(null);
      if ('chyba' in o) return Promise.reject(o.chyba);
      if (o.caka) return new Promise((ok, zle) => (cakajuce[nazov] = cakajuce[nazov] || []).push({ ok, zle }));
      return Promise.resolve(kopia(o.hodnota));
    },
    listen(udalost, f) {
      volania.push({ typ: 'listen', nazov: udalost });
      (posluchaci[udalost] = posluchaci[udalost] || new Set()).add(f);
      return Promise.resolve(() => {
        volania.push({ typ: 'unlisten', nazov: udalost });
        posluchaci[udalost].delete(f);
      });
    },
    startDragging() {
      volania.push({ typ: 'drag' });
      return Promise.resolve();
    },
    close() {
      volania.push({ typ: 'close' });
      return Promise.resolve();
    },
  };
}

/** A new page with the fake bridge, at the given fragment. */
export async function stranka(prehl, adresa, { fragment = '', sirka = 1280, vyska = 800, hodiny, ...nastavenie } = {}) {
  const kontext = await prehl.newContext({ viewport: { width: sirka, height: vyska }, locale: 'sk-SK' });
  const page = await kontext.newPage();
  const chyby = [];
  page.on('pageerror', (e) => chyby.push(String(e)));
  if (hodiny !== undefined) await page.clock.install({ time: hodiny });
  await page.addInitScript(falosnyMost, nastavenie);
  await page.goto(`${adresa}/index.html${fragment}`);
  page.chybyStranky = chyby;
  return page;
}

/** Waits until fn() gives a truthy value. */
export async function cakaj(fn, { timeout = 15_000, popis = 'condition' } = {}) {
  const koniec = Date.now() + timeout;
  let posledna;
  for (;;) {
    try {
      posledna = await fn();
      if (posledna) return posledna;
    } catch (e) {
      posledna = e;
    }
    if (Date.now() > koniec) throw new Error(`timed out waiting for ${popis} (last: ${posledna})`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

export const volania = (page) => page.evaluate(() => window.__falosny.volania);
export const pocet = (page, nazov) => page.evaluate((n) => window.__falosny.pocet(n), nazov);
export const emit = (page, u) => page.evaluate((x) => window.__falosny.emit(x), u);
export const nastav = (page, n, o) => page.evaluate(([a, b]) => window.__falosny.nastav(a, b), [n, o]);

/** Where screenshots are kept: TV_UI_ARTEFAKTY or a temporary folder. */
export function artefakty() {
  const d = process.env.TV_UI_ARTEFAKTY || docasny('artefakty');
  fs.mkdirSync(d, { recursive: true });
  return d;
}

/** Whether the page fits its window without scrolling. */
export function bezPosuvania(page) {
  return page.evaluate(() => {
    const e = document.scrollingElement;
    return e.scrollHeight <= window.innerHeight && e.scrollWidth <= window.innerWidth;
  });
}

/** A device state as `stav` answers it. */
export function stavZariadenia(zmeny = {}) {
  return {
    sparovane: false,
    nazov: '',
    id: 0,
    url: '',
    api: 'https://api.tellavora.sk',
    kiosk: false,
    znacka: '',
    verzia: '0.8.4',
    ip: '192.168.1.20',
    beh: {
      online: false,
      posledny_poll: 0,
      posledna_chyba: '',
      posledny_prikaz: '',
      posledny_vysledok: '',
      posledna_telemetria: 0,
      odchylka_s: 0,
      odomknute_do: 0,
    },
    zalohy: [],
    ma_vlastny_pin: false,
    ukazka: false,
    ...zmeny,
  };
}
