// App in the main and settings windows against the fake bridge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import fs from 'node:fs';
import {
  zostava,
  server,
  prehliadac,
  stranka,
  cakaj,
  volania,
  pocet,
  emit,
  nastav,
  artefakty,
  bezPosuvania,
  stavZariadenia,
} from './pomoc.mjs';

let srv;
let prehl;
const dist = zostava();

before(async () => {
  srv = await server(dist);
  prehl = await prehliadac();
});
after(async () => {
  await prehl?.close();
  await srv?.zavri();
});

const PODPORA = {
  zapnute: true,
  id: '123456789',
  kod: '654321',
  kod_plati: Math.floor(Date.now() / 1000) + 247,
  faza: 'caka',
  chyba: '',
  technik: '',
  signal: true,
};
const TRVALE = { trvale: [], autostart: false, relacia: null, os: 'linux' };

function zaklad(zmeny = {}) {
  return {
    stav: { hodnota: stavZariadenia() },
    sim_odomkni: { hodnota: false },
    okno_viditelne: { hodnota: true },
    podpora_stav: { hodnota: { ...PODPORA, kod_plati: Math.floor(Date.now() / 1000) + 247 } },
    podpora_trvale_stav: { hodnota: TRVALE },
    aktualizacia_stav: { hodnota: { faza: 'nic', ukaz: false, aktualizovane_na: '' } },
    ...zmeny,
  };
}

const nova = (nastavenie) => stranka(prehl, srv.adresa, nastavenie);
const text = (page, sel) => page.locator(sel).innerText();

test('the build emits exactly the three served files', () => {
  const subory = [];
  const prejdi = (d, pred) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      if (e.isDirectory()) prejdi(path.join(d, e.name), `${pred}${e.name}/`);
      else subory.push(`/${pred}${e.name}`);
    }
  };
  prejdi(dist, '');
  assert.deepEqual(subory.sort(), ['/assets/index-BGOyFvrp.js', '/assets/index-CEuRYa5U.css', '/index.html']);
  const html = fs.readFileSync(path.join(dist, 'index.html'), 'utf8');
  assert.match(html, /<html lang="sk">/);
  assert.match(html, /<meta charset="UTF-8"/);
  assert.match(html, /content="width=device-width, initial-scale=1.0, viewport-fit=cover"/);
  assert.match(html, /<title>Tellavora<\/title>/);
  assert.match(html, /<script type="module" crossorigin src="\/assets\/index-BGOyFvrp.js"><\/script>/);
  assert.match(html, /<link rel="stylesheet" crossorigin href="\/assets\/index-CEuRYa5U.css">/);
  assert.match(html, /<body>\s*<div id="app"><\/div>\s*<\/body>/);
  assert.equal((html.match(/<script/g) || []).length, 1);
});

test('start-up calls in order and switches support on in a visible window', async () => {
  const page = await nova({ odpovede: zaklad() });
  await cakaj(async () => (await pocet(page, 'podpora_stav')) >= 1, { popis: 'podpora_stav' });
  const poradie = (await volania(page))
    .filter((v) => !v.nazov?.startsWith('aktualizacia'))
    .map((v) => `${v.typ}:${v.nazov}`);
  assert.deepEqual(poradie.slice(0, 8), [
    'invoke:stav',
    'listen:stav',
    'listen:podpora',
    'invoke:podpora_trvale_stav',
    'invoke:okno_viditelne',
    'invoke:sim_odomkni',
    'invoke:podpora_zapni',
    'invoke:podpora_stav',
  ]);
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'sk');
  assert.equal(await text(page, '[data-test=id]'), '123 456 789');
  assert.equal(await text(page, '[data-test=kod]'), '654 321');
  assert.match(await text(page, '[data-test=platnost]'), /^platí ešte [34]:\d\d, potom sa obnoví sám$/);
  assert.deepEqual(page.chybyStranky, []);
  await page.context().close();
});

test('a start in a hidden window switches nothing on, yet the poll runs', async () => {
  const page = await nova({ odpovede: zaklad({ okno_viditelne: { hodnota: false } }) });
  await cakaj(async () => (await pocet(page, 'podpora_stav')) >= 2, { popis: 'the poll' });
  assert.equal(await pocet(page, 'podpora_zapni'), 0);
  assert.ok((await pocet(page, 'podpora_trvale_stav')) >= 2);
  await page.context().close();
});

test('a failing visibility query counts as visible', async () => {
  const page = await nova({ odpovede: zaklad({ okno_viditelne: { chyba: 'okno nie je' } }) });
  await cakaj(async () => (await pocet(page, 'podpora_zapni')) === 1, { popis: 'podpora_zapni' });
  await page.context().close();
});

test('leaving /podpora switches support off once and the poll goes on', async () => {
  const page = await nova({ odpovede: zaklad() });
  await cakaj(async () => (await pocet(page, 'podpora_stav')) >= 1);
  await page.evaluate(() => (location.hash = '#/caka'));
  await cakaj(async () => (await pocet(page, 'podpora_vypni')) === 1, { popis: 'podpora_vypni' });
  const pred = await pocet(page, 'podpora_stav');
  await page.evaluate(() => (location.hash = '#/nastavenia'));
  await cakaj(async () => (await pocet(page, 'podpora_stav')) >= pred + 2, { popis: 'the poll after leaving' });
  assert.equal(await pocet(page, 'podpora_vypni'), 1);
  assert.equal(await pocet(page, 'podpora_zapni'), 1);
  await page.context().close();
});

test('ten "stav" events give ten calls of stav', async () => {
  const page = await nova({ odpovede: zaklad() });
  await cakaj(async () => (await pocet(page, 'sim_odomkni')) === 1);
  const pred = await pocet(page, 'stav');
  for (let i = 0; i < 10; i++) await emit(page, 'stav');
  await cakaj(async () => (await pocet(page, 'stav')) === pred + 10, { popis: 'ten calls' });
  const podpora = await pocet(page, 'podpora_trvale_stav');
  await emit(page, 'podpora');
  await cakaj(async () => (await pocet(page, 'podpora_trvale_stav')) === podpora + 1);
  await page.context().close();
});

async function odomknute(zmeny = {}, pin = '1234') {
  const page = await nova({
    fragment: '#/nastavenia',
    okno: 'nastavenia',
    sirka: 560,
    vyska: 760,
    odpovede: zaklad({
      stav: { hodnota: stavZariadenia({ nazov: 'Recepcia', id: 42, beh: { ...stavZariadenia().beh, online: true } }) },
      over_pin: { hodnota: true },
      dennik_posledne: { hodnota: 'riadok 1\nriadok 2' },
      priecinok_dat: { hodnota: '/tmp/data' },
      ...zmeny,
    }),
  });
  await page.fill('[data-test=pin]', pin);
  await page.click('[data-test=odomknut]');
  await page.waitForSelector('[data-test=odomknute]');
  return page;
}

test('the runner: busy state, success line and error line', async () => {
  const page = await odomknute({ diagnostika: { caka: true }, odhlas: { chyba: 'Web view nie je pripravený' } });
  const stavPred = await pocet(page, 'stav');
  await page.getByRole('button', { name: 'Diagnostika' }).click();
  await cakaj(() => page.evaluate(() => window.__falosny.cakajuce('diagnostika') === 1));
  for (const n of ['Diagnostika', 'Späť k obrazovke', 'Hľadať tlačiarne v sieti', 'Odhlásiť (zmazať cookies)', 'Vymazať všetky dáta']) {
    assert.equal(await page.getByRole('button', { name: n }).isDisabled(), true, n);
  }
  assert.equal(await page.getByRole('button', { name: 'Obnoviť denník' }).isDisabled(), false);
  assert.equal(await page.getByRole('button', { name: 'Cookies stránky' }).isDisabled(), false);
  await page.evaluate(() => window.__falosny.vyries('diagnostika', 'DNS ✓\nTCP 443 ✓'));
  await cakaj(async () => (await page.locator('[data-test=uspech]').count()) === 1);
  assert.equal(await text(page, '[data-test=uspech]'), 'DNS ✓\nTCP 443 ✓');
  await cakaj(async () => (await pocet(page, 'stav')) === stavPred + 1, { popis: 'stav after the runner' });
  assert.equal(await page.getByRole('button', { name: 'Diagnostika' }).isDisabled(), false);

  await page.getByRole('button', { name: 'Odhlásiť (zmazať cookies)' }).click();
  await cakaj(async () => (await page.locator('[data-test=chyba]').count()) === 1);
  assert.equal(await text(page, '[data-test=chyba]'), 'Web view nie je pripravený');
  assert.equal(await page.locator('[data-test=uspech]').count(), 0);
  assert.equal(await pocet(page, 'stav'), stavPred + 1);
  await page.context().close();
});

test('settings lock: wrong PIN, unlock, lock PIN reused by vymaz_vsetko, re-lock on a fragment change', async () => {
  const page = await nova({
    fragment: '#/nastavenia',
    okno: 'nastavenia',
    odpovede: zaklad({ over_pin: { hodnota: false }, dennik_posledne: { hodnota: '' }, priecinok_dat: { hodnota: '/d' } }),
  });
  await page.waitForSelector('[data-test=zamok]');
  assert.match(await text(page, '[data-test=zamok]'), /Predvolený je 1234/);
  await page.fill('[data-test=pin]', '9999');
  await page.press('[data-test=pin]', 'Enter');
  await cakaj(async () => (await page.locator('[data-test=chyba]').count()) === 1);
  assert.equal(await text(page, '[data-test=chyba]'), 'PIN nesedí');
  assert.equal(await page.inputValue('[data-test=pin]'), '');

  await nastav(page, 'over_pin', { hodnota: true });
  await page.fill('[data-test=pin]', '4321');
  await page.click('[data-test=odomknut]');
  await page.waitForSelector('[data-test=odomknute]');
  await cakaj(async () => (await pocet(page, 'priecinok_dat')) === 1);
  const poradie = (await volania(page)).map((v) => v.nazov);
  assert.ok(poradie.indexOf('dennik_posledne') < poradie.indexOf('priecinok_dat'));
  assert.equal(await text(page, '[data-test=dennik]'), '— zatiaľ prázdny —');

  await page.fill('[data-test=stary-pin]', '4321');
  await page.fill('[data-test=novy-pin]', '5555');
  await page.click('[data-test=zmenit-pin]');
  await cakaj(async () => (await pocet(page, 'nastav_pin')) === 1);
  assert.equal(await page.inputValue('[data-test=novy-pin]'), '');
  await cakaj(async () => !(await page.locator('[data-test=vymazat]').isDisabled()));
  await page.click('[data-test=vymazat]');
  await cakaj(async () => (await pocet(page, 'vymaz_vsetko')) === 1);
  const args = (await volania(page)).filter((v) => ['nastav_pin', 'vymaz_vsetko'].includes(v.nazov)).map((v) => v.args);
  assert.deepEqual(args, [{ stary: '4321', novy: '5555' }, { pin: '4321' }]);

  await page.evaluate(() => (location.hash = '#/ukoncit'));
  await page.waitForSelector('[data-test=ukoncit]');
  await page.evaluate(() => (location.hash = '#/nastavenia'));
  await page.waitForSelector('[data-test=zamok]');
  assert.equal(await page.inputValue('[data-test=pin]'), '');
  await page.context().close();
});

test('server texts holding markup are shown as text', async () => {
  const zly = '<img src=x onerror="window.__zle=1"><b>Zlé</b>';
  const page = await odomknute({
    stav: {
      hodnota: stavZariadenia({
        nazov: zly,
        url: zly,
        beh: { ...stavZariadenia().beh, posledna_chyba: zly, posledny_prikaz: zly, posledny_vysledok: zly },
        zalohy: [{ nazov: zly, vytvorene: '2026-12-01 10:00', pocet: 3 }],
      }),
    },
    dennik_posledne: { hodnota: zly },
    priecinok_dat: { hodnota: zly },
    cookies_vypis: { hodnota: zly },
  });
  await page.click('[data-test=cookies]');
  await page.waitForSelector('[data-test=cookies-box]');
  assert.equal(await text(page, '[data-test=dennik]'), zly);
  assert.equal(await text(page, '[data-test=cookies-box]'), zly);
  assert.match(await page.locator('h2').first().innerText(), /<img src=x/);
  assert.equal(await page.locator('img').count(), 0);
  assert.equal(await page.locator('b', { hasText: /^Zlé$/ }).count(), 0);

  await page.evaluate(() => (location.hash = '#/podpora'));
  await nastav(page, 'podpora_stav', { hodnota: { ...PODPORA, faza: 'chyba', chyba: zly } });
  await nastav(page, 'podpora_trvale_stav', {
    hodnota: { ...TRVALE, trvale: [{ id: 7, rozsah: 'firma', technik: zly, firma: zly, udelene: '2026-12-01 10:00:00' }] },
  });
  await emit(page, 'podpora');
  await page.waitForSelector('[data-test=chyba-podpory]');
  assert.equal(await text(page, '[data-test=chyba-podpory]'), zly);
  await page.waitForSelector('[data-test=granty]');
  assert.match(await text(page, '[data-test=granty]'), /Firma <img src=x/);
  assert.equal(await page.locator('img').count(), 0);
  assert.equal(await page.evaluate(() => window.__zle), undefined);
  await page.context().close();
});

test('the language follows the browser: cs-CZ Slovak, de-DE and empty English', async () => {
  for (const [jazyk, lang, veta] of [
    ['cs-CZ', 'sk', 'Vzdialená podpora od nášho technika'],
    ['de-DE', 'en', 'Remote support from our technician'],
    ['', 'en', 'Remote support from our technician'],
  ]) {
    const page = await nova({ jazyk, odpovede: zaklad() });
    await page.waitForSelector('[data-test=id]');
    assert.equal(await page.evaluate(() => document.documentElement.lang), lang, jazyk);
    assert.equal(await text(page, '.podtitul'), veta);
    await page.context().close();
  }
});

test('support screen: waiting line, session state and the grant offer', async () => {
  const relacia = { relacia: 'a'.repeat(32), technik: 'Ján', zaklad: 'obsluha', potvrdene: true, ponuka_technik: true, ponuka_firma: 'Servis' };
  const page = await nova({
    odpovede: zaklad({
      podpora_stav: { hodnota: { ...PODPORA, faza: 'registrujem' } },
      podpora_trvale_stav: { hodnota: { ...TRVALE, relacia } },
      podpora_trvaly_udel: { caka: true },
      podpora_trvaly_zrus: { chyba: 'Nepodarilo sa spojiť so serverom' },
    }),
  });
  await page.waitForSelector('[data-test=cakanie]');
  assert.equal(await page.locator('[data-test=id]').count(), 0);
  await page.waitForSelector('[data-test=udel-firma]');

  await page.click('[data-test=udel-technik]');
  await cakaj(() => page.evaluate(() => window.__falosny.cakajuce('podpora_trvaly_udel') === 1));
  assert.equal(await page.locator('[data-test=udel-firma]').isDisabled(), true);
  const trvalePred = await pocet(page, 'podpora_trvale_stav');
  await page.evaluate(() =>
    window.__falosny.vyries('podpora_trvaly_udel', { id: 9, rozsah: 'technik', technik: 'Ján', firma: 'Servis', udelene: '2026-12-14 10:00:00' }),
  );
  await page.waitForSelector('[data-test=trvaly-uspech]');
  assert.equal(await text(page, '[data-test=trvaly-uspech]'), 'Technik Ján sa môže pripájať bez kódu.');
  await cakaj(async () => (await pocet(page, 'podpora_trvale_stav')) > trvalePred);

  await nastav(page, 'podpora_stav', { hodnota: { ...PODPORA, faza: 'relacia', technik: 'Ján' } });
  await nastav(page, 'podpora_trvale_stav', {
    hodnota: { ...TRVALE, relacia, trvale: [{ id: 9, rozsah: 'technik', technik: 'Ján', firma: '', udelene: '2026-12-14 10:00:00' }] },
  });
  await emit(page, 'podpora');
  await page.waitForSelector('[data-test=relacia]');
  assert.equal(await text(page, '[data-test=relacia]'), 'Technik Ján je pripojený');
  await cakaj(async () => (await page.locator('[data-test=udel-technik]').count()) === 0);
  assert.equal(await page.locator('[data-test=udel-firma]').count(), 1);
  assert.match(await text(page, '[data-test=granty]'), /Technik Ján · od 14\. 12\. 2026/);

  await page.getByRole('button', { name: 'Zrušiť' }).click();
  await page.waitForSelector('[data-test=trvaly-chyba]');
  assert.equal(await text(page, '[data-test=trvaly-chyba]'), 'Nepodarilo sa spojiť so serverom');
  const zrus = (await volania(page)).find((v) => v.nazov === 'podpora_trvaly_zrus');
  assert.deepEqual(zrus.args, { id: 9 });
  await page.context().close();
});

test('pairing: the button needs six digits, Enter sends the field as typed', async () => {
  const page = await nova({ fragment: '#/parovanie', odpovede: zaklad({ sparuj: { chyba: 'Kód nesedí' } }) });
  await page.waitForSelector('[data-test=kod-pole]');
  await page.fill('[data-test=kod-pole]', '12345a');
  assert.equal(await page.locator('[data-test=sparovat]').isDisabled(), true);
  await page.press('[data-test=kod-pole]', 'Enter');
  await page.waitForSelector('[data-test=chyba]');
  assert.equal(await text(page, '[data-test=chyba]'), 'Kód nesedí');
  await page.fill('[data-test=kod-pole]', '123456');
  assert.equal(await page.locator('[data-test=sparovat]').isDisabled(), false);
  await page.check('[data-test=ina-adresa]');
  await page.fill('[data-test=api-pole]', 'http://127.0.0.1:9');
  await nastav(page, 'sparuj', { hodnota: 'Spárované' });
  await page.click('[data-test=sparovat]');
  await page.waitForSelector('[data-test=uspech]');
  const args = (await volania(page)).filter((v) => v.nazov === 'sparuj').map((v) => v.args);
  assert.deepEqual(args, [
    { kod: '12345a', api: null },
    { kod: '123456', api: 'http://127.0.0.1:9' },
  ]);
  await page.context().close();
});

test('quit screen: PIN only with the lock on, Back closes the settings window', async () => {
  const page = await nova({
    fragment: '#/ukoncit',
    okno: 'nastavenia',
    odpovede: zaklad({ stav: { hodnota: stavZariadenia({ kiosk: true }) }, ukonci: { chyba: 'PIN nesedí' } }),
  });
  await page.waitForSelector('[data-test=pin]');
  await page.fill('[data-test=pin]', '1111');
  await page.press('[data-test=pin]', 'Enter');
  await page.waitForSelector('[data-test=chyba]');
  assert.equal(await text(page, '[data-test=chyba]'), 'PIN nesedí');
  await page.click('[data-test=spat]');
  const v = await volania(page);
  assert.deepEqual(v.find((x) => x.nazov === 'ukonci').args, { pin: '1111' });
  assert.equal(v.filter((x) => x.typ === 'close').length, 1);
  await page.context().close();
});

test('demo: the seventh record pushes the oldest out', async () => {
  const page = await nova({ fragment: '#/ukazka', odpovede: zaklad({ stav: { hodnota: stavZariadenia({ ukazka: true }) } }) });
  for (let i = 0; i < 7; i++) {
    await page.locator('button.osoba').nth(i % 6).click();
    await page.click('[data-test=akcia-prichod]');
  }
  assert.equal(await page.locator('[data-test=zaznamy] li').count(), 6);
  assert.match(await text(page, '[data-test=zaznamy] li >> nth=0'), /^Jana Kováčová/);
  assert.match(await text(page, '[data-test=potvrdenie]'), /^✓ Jana Kováčová · Príchod \d\d:\d\d$/);
  await page.getByRole('button', { name: 'Nastavenia (PIN 1234)' }).click();
  await page.waitForSelector('[data-test=zamok]');
  await page.context().close();
});

test('screenshots: support screen (sk, en) and settings', async () => {
  const adr = artefakty();
  for (const jazyk of ['sk-SK', 'en-GB']) {
    const page = await nova({ jazyk, odpovede: zaklad() });
    await page.waitForSelector('[data-test=platnost]');
    assert.equal(await bezPosuvania(page), true, `support screen ${jazyk} scrolls`);
    await page.screenshot({ path: path.join(adr, `podpora-${jazyk.slice(0, 2)}.png`) });
    await page.context().close();
  }
  const page = await nova({ fragment: '#/nastavenia', okno: 'nastavenia', sirka: 560, vyska: 760, odpovede: zaklad() });
  await page.waitForSelector('[data-test=zamok]');
  assert.equal(await bezPosuvania(page), true, 'settings lock scrolls');
  await page.screenshot({ path: path.join(adr, 'nastavenia-zamok.png') });
  await page.context().close();
  const odomk = await odomknute({
    stav: {
      hodnota: stavZariadenia({
        nazov: 'Recepcia',
        id: 42,
        url: 'https://dochadzka.example/terminal',
        zalohy: [{ nazov: 'Trnava', vytvorene: '2026-12-01 10:00', pocet: 4 }],
      }),
    },
  });
  await odomk.screenshot({ path: path.join(adr, 'nastavenia.png'), fullPage: true });
  await odomk.context().close();
});
