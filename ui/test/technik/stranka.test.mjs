// The development server's technician page in Debian's chromium, against the
// real development server (TV_DEV_SERVER) and a scripted device on its session
// socket: the page shows the device's snapshot, sends pointer and keys, passes
// clipboard text both ways and exchanges files with matching SHA-256.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import readline from 'node:readline';
import { spawn } from 'node:child_process';
import { prehliadac, cakaj, artefakty } from '../prehliadac/pomoc.mjs';

const binarka = process.env.TV_DEV_SERVER;

/** The development server on a free port; its address and pairing code. */
async function devServer() {
  if (!binarka) throw new Error('TV_DEV_SERVER is not set');
  const p = spawn(binarka, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const riadky = readline.createInterface({ input: p.stdout });
  const hodnoty = {};
  await new Promise((ok, zle) => {
    const t = setTimeout(() => zle(new Error('the development server printed no address')), 30_000);
    riadky.on('line', (r) => {
      const m = /^(adresa|kód): (.*)$/.exec(r);
      if (m) hodnoty[m[1]] = m[2];
      if (hodnoty.adresa && hodnoty['kód']) {
        clearTimeout(t);
        ok();
      }
    });
  });
  return { proces: p, adresa: hodnoty.adresa, kod: hodnoty['kód'] };
}

/**
 * The device's end of a session socket: a small WebSocket client over a TCP
 * socket (client frames masked, fragmented server messages joined). Keeps
 * every message received, in order.
 */
class Zariadenie {
  static async pripoj(adresa, cesta, token) {
    const u = new URL(adresa);
    const s = net.connect(Number(u.port), u.hostname);
    await new Promise((ok, zle) => s.once('connect', ok).once('error', zle));
    const kluc = crypto.randomBytes(16).toString('base64');
    s.write(
      `GET ${cesta} HTTP/1.1\r\nHost: ${u.host}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
        `Sec-WebSocket-Key: ${kluc}\r\nSec-WebSocket-Version: 13\r\nAuthorization: Bearer ${token}\r\n\r\n`,
    );
    const z = new Zariadenie(s);
    await new Promise((ok, zle) => {
      z.poHlavicke = (hlava) => (/^HTTP\/1\.1 101/.test(hlava) ? ok() : zle(new Error(hlava)));
    });
    return z;
  }

  constructor(s) {
    this.s = s;
    this.buf = Buffer.alloc(0);
    this.hlavicka = true;
    this.spravy = [];
    this.kusy = [];
    s.on('data', (d) => this.prijmi(d));
  }

  prijmi(d) {
    this.buf = Buffer.concat([this.buf, d]);
    if (this.hlavicka) {
      const i = this.buf.indexOf('\r\n\r\n');
      if (i < 0) return;
      this.hlavicka = false;
      this.poHlavicke(this.buf.subarray(0, i).toString());
      this.buf = this.buf.subarray(i + 4);
    }
    for (;;) {
      if (this.buf.length < 2) return;
      const fin = (this.buf[0] & 0x80) !== 0;
      const op = this.buf[0] & 0x0f;
      let dlzka = this.buf[1] & 0x7f;
      let o = 2;
      if (dlzka === 126) {
        if (this.buf.length < 4) return;
        dlzka = this.buf.readUInt16BE(2);
        o = 4;
      } else if (dlzka === 127) {
        if (this.buf.length < 10) return;
        dlzka = Number(this.buf.readBigUInt64BE(2));
        o = 10;
      }
      if (this.buf.length < o + dlzka) return;
      const data = this.buf.subarray(o, o + dlzka);
      this.buf = this.buf.subarray(o + dlzka);
      if (op === 0x9) {
        this.ramec(0xa, data);
        continue;
      }
      if (op === 0x8 || op === 0xa) continue;
      if (op !== 0) this.druh = op;
      this.kusy.push(Buffer.from(data));
      if (!fin) continue;
      const cela = Buffer.concat(this.kusy);
      this.kusy = [];
      this.spravy.push(this.druh === 1 ? { text: cela.toString() } : { binarne: cela });
    }
  }

  ramec(op, data) {
    const maska = crypto.randomBytes(4);
    const n = data.length;
    const hlava = n < 126 ? Buffer.from([0x80 | op, 0x80 | n]) : n < 65536 ? Buffer.alloc(4) : Buffer.alloc(10);
    if (n >= 126 && n < 65536) {
      hlava[0] = 0x80 | op;
      hlava[1] = 0x80 | 126;
      hlava.writeUInt16BE(n, 2);
    } else if (n >= 65536) {
      hlava[0] = 0x80 | op;
      hlava[1] = 0x80 | 127;
      hlava.writeBigUInt64BE(BigInt(n), 2);
    }
    const telo = Buffer.alloc(n);
    for (let i = 0; i < n; i++) telo[i] = data[i] ^ maska[i & 3];
    this.s.write(Buffer.concat([hlava, maska, telo]));
  }

  posli(o) {
    this.ramec(0x1, Buffer.from(typeof o === 'string' ? o : JSON.stringify(o)));
  }
  posliBinarne(b) {
    this.ramec(0x2, b);
  }

  /** The JSON messages received so far, of kind t when given. */
  json(t) {
    return this.spravy.filter((m) => m.text && m.text.startsWith('{')).map((m) => JSON.parse(m.text)).filter((m) => !t || m.t === t);
  }
  async cakajNa(t, popis = t) {
    return cakaj(() => this.json(t).at(-1), { popis });
  }
  zavri() {
    this.s.destroy();
  }
}

const r = crypto.randomBytes(16).toString('hex');
let srv, prehl, zariadenie, page, obrazok;

/** A JPEG of 320×200 from the browser itself: left half red, right half blue. */
async function jpeg(prehl) {
  const p = await prehl.newPage();
  const b64 = await p.evaluate(async () => {
    const c = new OffscreenCanvas(320, 200);
    const g = c.getContext('2d');
    g.fillStyle = '#e00000';
    g.fillRect(0, 0, 160, 200);
    g.fillStyle = '#0000e0';
    g.fillRect(160, 0, 160, 200);
    const blob = await c.convertToBlob({ type: 'image/jpeg', quality: 0.9 });
    const b = new Uint8Array(await blob.arrayBuffer());
    let s = '';
    for (const x of b) s += String.fromCharCode(x);
    return btoa(s);
  });
  await p.close();
  return Buffer.from(b64, 'base64');
}

before(async () => {
  srv = await devServer();
  const odp = await fetch(`${srv.adresa}/api/pair/claim`, { method: 'POST', body: JSON.stringify({ code: srv.kod }) });
  const { token } = await odp.json();
  zariadenie = await Zariadenie.pripoj(srv.adresa, `/api/pair/plocha?r=${r}`, token);
  zariadenie.posli({ t: 'info', android: 0, h: 200, model: 'Skúšobný', monitor: 0, monitory: [{ h: 200.0, hlavny: true, i: 0, id: 0, nazov: 'Hlavná obrazovka', w: 320.0 }], os: 'linux', verzia: '0.8.4', video: true, w: 320 });
  prehl = await prehliadac();
  obrazok = await jpeg(prehl);
  const kontext = await prehl.newContext({ viewport: { width: 1000, height: 600 }, acceptDownloads: true });
  page = await kontext.newPage();
  page.chyby = [];
  page.on('pageerror', (e) => page.chyby.push(String(e)));
  // The page is served by the development server and joins the running connection.
  await page.goto(`${srv.adresa}/technik?r=${r}`);
});

after(async () => {
  zariadenie?.zavri();
  await prehl?.close();
  srv?.proces.kill();
});

test('the page shows the snapshot, and pointer and keys reach the device as fractions and names', async () => {
  // It joined late and still knows the displays; it says it watches.
  await cakaj(() => page.evaluate(() => window.__technik.info?.w === 320), { popis: 'the last info relayed' });
  assert.equal(await page.locator('#monitor option').count(), 1);
  assert.equal((await zariadenie.cakajNa('stav')).divakov, 1);
  await zariadenie.cakajNa('rezim');

  // A snapshot is drawn as the device sent it, and "ping" is answered.
  zariadenie.posliBinarne(obrazok);
  zariadenie.posli('ping');
  await cakaj(() => page.evaluate(() => window.__technik.snimok >= 1), { popis: 'the snapshot drawn' });
  const farby = await page.evaluate(() => {
    const c = document.getElementById('obraz');
    const g = c.getContext('2d');
    return { w: c.width, h: c.height, vlavo: [...g.getImageData(80, 100, 1, 1).data], vpravo: [...g.getImageData(240, 100, 1, 1).data] };
  });
  assert.deepEqual([farby.w, farby.h], [320, 200]);
  assert.ok(farby.vlavo[0] > 180 && farby.vlavo[2] < 60, `left is red: ${farby.vlavo}`);
  assert.ok(farby.vpravo[2] > 180 && farby.vpravo[0] < 60, `right is blue: ${farby.vpravo}`);
  await cakaj(() => zariadenie.spravy.some((m) => m.text === 'pong'), { popis: 'pong' });

  // The pointer: a move, a click, a right click and a drag, at fractions of the picture.
  const box = await page.locator('#obraz').boundingBox();
  const bod = (fx, fy) => [box.x + fx * box.width, box.y + fy * box.height];
  const blizko = (m, fx, fy, kx = 'x', ky = 'y') => Math.abs(m[kx] - fx) < 0.02 && Math.abs(m[ky] - fy) < 0.02;
  await page.mouse.move(...bod(0.1, 0.1));
  await page.waitForTimeout(60);
  await page.mouse.move(...bod(0.25, 0.75));
  await cakaj(() => zariadenie.json('pohyb').some((m) => blizko(m, 0.25, 0.75)), { popis: 'pohyb at 0.25, 0.75' });
  await page.mouse.click(...bod(0.8, 0.3));
  const tap = await zariadenie.cakajNa('tap');
  assert.ok(blizko(tap, 0.8, 0.3), JSON.stringify(tap));
  await page.mouse.click(...bod(0.5, 0.5), { button: 'right' });
  assert.ok(blizko(await zariadenie.cakajNa('dlho'), 0.5, 0.5));
  await page.mouse.move(...bod(0.2, 0.2));
  await page.mouse.down();
  await page.mouse.move(...bod(0.6, 0.7), { steps: 5 });
  await page.mouse.up();
  const tah = await zariadenie.cakajNa('tah');
  assert.ok(blizko(tah, 0.2, 0.2, 'x1', 'y1') && blizko(tah, 0.6, 0.7, 'x2', 'y2'), JSON.stringify(tah));
  assert.ok(Number.isInteger(tah.ms) && tah.ms >= 0);
  fs.writeFileSync(path.join(artefakty(), 'technik.png'), await page.screenshot());

  // Keys typed over the picture: characters as text, the rest by their names.
  await page.keyboard.type('aé');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Control+c');
  await page.keyboard.press('ArrowLeft');
  await cakaj(() => zariadenie.json('klaves').length >= 3, { popis: 'three keys' });
  assert.deepEqual(zariadenie.json('text').map((m) => m.s), ['a', 'é']);
  assert.deepEqual(zariadenie.json('klaves').map((m) => [m.k, m.mod]), [['enter', []], ['c', ['ctrl']], ['vlavo', []]]);
  assert.deepEqual(page.chyby, []);
});

test('clipboard text passes both ways', async () => {
  await page.fill('#schranka', 'Ahoj ľudia 👋');
  await page.click('#schrankaNastav');
  assert.equal((await zariadenie.cakajNa('schranka')).s, 'Ahoj ľudia 👋');
  await page.click('#schrankaCitaj');
  await zariadenie.cakajNa('schranka_ziadost');
  zariadenie.posli({ s: 'zo zariadenia: čaj', t: 'schranka' });
  await cakaj(async () => (await page.inputValue('#schranka')) === 'zo zariadenia: čaj', { popis: 'clipboard shown' });
});

test('files: the list, a fetch checked by SHA-256 and a send in chunks', async () => {
  await page.click('#zoznam');
  await zariadenie.cakajNa('subory_zoznam');
  zariadenie.posli({ polozky: [{ nazov: 'správa.pdf', velkost: 300000, zmenene: '2026-01-02T03:04:05Z' }], t: 'subory' });
  await page.locator('#subory button').click();
  assert.equal((await zariadenie.cakajNa('subor_stiahni')).nazov, 'správa.pdf');

  // The device sends a large file in chunks, then a small one with a wrong
  // digest. The large one takes longer to check, yet is listed first: the
  // page lists fetched files in the order they ended.
  const data = crypto.randomBytes(8 << 20);
  const suma = crypto.createHash('sha256').update(data).digest('hex');
  const male = crypto.randomBytes(1000);
  for (const [id, obsah, sha] of [['0a1b2c3d', data, suma], ['0a1b2c3e', male, '0'.repeat(64)]]) {
    zariadenie.posli({ id, mime: 'application/pdf', nazov: 'správa.pdf', t: 'subor_zaciatok', velkost: obsah.length });
    for (let a = 0; a < obsah.length; a += 262144) {
      zariadenie.posliBinarne(Buffer.concat([Buffer.from('F' + id), obsah.subarray(a, a + 262144)]));
    }
    zariadenie.posli({ id, sha256: sha, t: 'subor_koniec' });
  }
  const prijate = await cakaj(async () => {
    const p = await page.evaluate(() => window.__technik.prijate);
    return p.length === 2 && p;
  }, { popis: 'two files fetched' });
  assert.deepEqual(prijate.map((p) => [p.id, p.nazov, p.velkost, p.sha256, p.sedi]), [
    ['0a1b2c3d', 'správa.pdf', 8 << 20, suma, true],
    ['0a1b2c3e', 'správa.pdf', 1000, crypto.createHash('sha256').update(male).digest('hex'), false],
  ]);
  assert.deepEqual(await page.locator('#prenosy li').evaluateAll((l) => l.map((e) => e.className)), ['', 'zle']);
  const stiahnutie = page.waitForEvent('download');
  await page.locator('#prenosy a').first().click();
  const ulozene = await (await stiahnutie).path();
  assert.equal(crypto.createHash('sha256').update(fs.readFileSync(ulozene)).digest('hex'), suma);

  // A file sent from the page: announced, in 'F' chunks of at most 256 KiB, then its digest.
  const posielane = crypto.randomBytes(600000);
  await page.setInputFiles('#subor', { name: 'návod.bin', mimeType: 'application/octet-stream', buffer: posielane });
  const odoslanych = zariadenie.spravy.length;
  await page.click('#posli');
  const koniec = await zariadenie.cakajNa('subor_koniec');
  const zaciatok = zariadenie.json('subor_zaciatok').at(-1);
  assert.match(zaciatok.id, /^[0-9a-f]{8}$/);
  assert.deepEqual([zaciatok.nazov, zaciatok.velkost, koniec.id], ['návod.bin', 600000, zaciatok.id]);
  const kusy = zariadenie.spravy.slice(odoslanych).filter((m) => m.binarne).map((m) => m.binarne);
  assert.deepEqual(kusy.map((k) => [k.subarray(0, 9).toString(), k.length - 9]), [
    ['F' + zaciatok.id, 262144],
    ['F' + zaciatok.id, 262144],
    ['F' + zaciatok.id, 75712],
  ]);
  assert.ok(Buffer.concat(kusy.map((k) => k.subarray(9))).equals(posielane));
  assert.equal(koniec.sha256, crypto.createHash('sha256').update(posielane).digest('hex'));
  assert.deepEqual(page.chyby, []);
});
