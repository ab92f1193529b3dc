// The session bar (PlochaOkno) in its window sizes, on a paused page clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { zostava, server, prehliadac, stranka, cakaj, volania, pocet, emit, nastav, artefakty, bezPosuvania } from './pomoc.mjs';

let srv;
let prehl;

before(async () => {
  srv = await server(zostava());
  prehl = await prehliadac();
});
after(async () => {
  await prehl?.close();
  await srv?.zavri();
});

// A whole second, so that the 500 ms ticks fall on known fractions.
const T0 = 1_800_000_000_000;
const NIC = { faza: 'nic', druh: '', bez_obsluhy: false, trvaly: false, technik: '', ziadost_do: 0, udalost: '', udalost_at: 0, maly: false };

/** A bar page whose clock is paused at T0 + 2 s; returns the page and "now" in seconds after one more tick. */
async function pruh(stav, { sirka = 680, vyska = 76, jazyk = 'sk-SK', ...ine } = {}) {
  const page = await stranka(prehl, srv.adresa, {
    fragment: '#/plocha',
    okno: 'plocha',
    sirka,
    vyska,
    jazyk,
    hodiny: T0,
    odpovede: { plocha_stav: { hodnota: stav }, ...ine },
  });
  await page.clock.pauseAt(T0 + 2000);
  await cakaj(async () => (await pocet(page, 'plocha_stav')) >= 1);
  await cakaj(() => page.evaluate(() => window.__falosny.volania.some((v) => v.typ === 'listen' && v.nazov === 'pruh')));
  return page;
}

/**
 * Sets a new status, tells the page that its window has the status's size and
 * lets one 500 ms tick pass: "now" is then exactly T0 + 2.5 s.
 */
async function novyStav(page, stav) {
  await nastav(page, 'plocha_stav', { hodnota: stav });
  await emit(page, 'pruh');
  await page.clock.runFor(500);
}

const TERAZ = T0 / 1000 + 2.5;
const koren = (page) => page.locator('#app > div');

test('the five views of the bar from their fixtures', async () => {
  const page = await pruh(NIC);
  const pripady = [
    [{ ...NIC, faza: 'ziadost', druh: 'pritomnost', technik: 'Ján', ziadost_do: TERAZ + 30 }, 'plocha ziadost', 'Technik Ján je pripojený na diaľku', ['Ukončiť', 'Pokračovať']],
    [{ ...NIC, faza: 'ziadost', druh: 'suhlas', technik: 'Ján', ziadost_do: TERAZ + 30 }, 'plocha ziadost', 'Technik Ján žiada vzdialený prístup', ['Odmietnuť', 'Povoliť']],
    [{ ...NIC, faza: 'ziadost', druh: '', technik: 'Ján', ziadost_do: TERAZ + 30 }, 'plocha ziadost', 'Technik Ján žiada vzdialený prístup', ['Odmietnuť', 'Povoliť']],
    [{ ...NIC, faza: 'pripojeny', technik: 'Ján', maly: true }, 'plocha pripojeny', 'Technik pripojený', ['Zväčšiť pruh', 'Ukončiť']],
    [{ ...NIC, faza: 'pripojeny', technik: 'Ján', trvaly: true, bez_obsluhy: true }, 'plocha pripojeny', 'Pripojený technik Ján (trvalý prístup)', ['Zmenšiť pruh', 'Ukončiť']],
    [{ ...NIC, faza: 'pripojeny', technik: 'Ján', bez_obsluhy: true }, 'plocha pripojeny', 'Pripojený technik Ján (bez obsluhy)', ['Zmenšiť pruh', 'Ukončiť']],
    [NIC, 'plocha nic', '', []],
  ];
  for (const [stav, trieda, textZaciatok, tlacidla] of pripady) {
    await novyStav(page, stav);
    assert.equal(await koren(page).getAttribute('class'), trieda, JSON.stringify(stav));
    const text = (await koren(page).innerText()).replace(/\s+/g, ' ').trim();
    assert.ok(text.startsWith(textZaciatok), `${text} | ${textZaciatok}`);
    const mena = await page.locator('button').evaluateAll((b) => b.map((x) => x.getAttribute('aria-label') || x.innerText.trim()));
    assert.deepEqual(mena, tlacidla);
  }
  assert.equal(await koren(page).evaluate((e) => e.childElementCount), 0);
  await page.context().close();
});

test('countdown: 59.2 s ahead shows 60, a past deadline shows 0', async () => {
  const page = await pruh(NIC, { sirka: 480, vyska: 248 });
  await novyStav(page, { ...NIC, faza: 'ziadost', druh: 'suhlas', technik: 'Eva', ziadost_do: TERAZ + 59.2 });
  assert.equal(await page.locator('[data-test=odpocet]').innerText(), 'Bez odpovede sa žiadosť o 60 s odmietne.');
  await page.clock.runFor(500);
  assert.equal(await page.locator('[data-test=odpocet]').innerText(), 'Bez odpovede sa žiadosť o 59 s odmietne.');
  await novyStav(page, { ...NIC, faza: 'ziadost', druh: 'pritomnost', technik: 'Eva', ziadost_do: TERAZ - 5 });
  assert.equal(await page.locator('[data-test=odpocet]').innerText(), 'Bez odpovede sa relácia o 0 s ukončí.');
  await page.context().close();
});

test('the event line stays for 20 s and goes one tick later without a new status', async () => {
  const page = await pruh(NIC);
  // 19.5 s old now; 20.0 s after one more tick.
  await novyStav(page, { ...NIC, faza: 'pripojeny', technik: 'Eva', udalost: 'poslal súbor faktura.pdf', udalost_at: TERAZ - 19.5 });
  const pred = await pocet(page, 'plocha_stav');
  assert.equal(await page.locator('[data-test=pruh-text]').innerText(), 'Pripojený technik Eva · poslal súbor faktura.pdf');
  await page.clock.runFor(500);
  assert.equal(await page.locator('[data-test=pruh-text]').innerText(), 'Pripojený technik Eva');
  assert.equal(await pocet(page, 'plocha_stav'), pred);
  await novyStav(page, { ...NIC, faza: 'pripojeny', maly: true, technik: 'Eva', udalost: 'kliká', udalost_at: TERAZ - 1 });
  assert.equal(await page.locator('[data-test=pruh-text]').innerText(), 'kliká');
  await page.context().close();
});

test('a drag starts when the pressed text is moved a few pixels, never on a press alone or from a button', async () => {
  const pripady = [
    // [what is pressed, pixels moved with the button held, drags started]
    ['[data-test=pruh-text]', 0, 0],
    ['[data-test=pruh-text]', 2, 0],
    ['[data-test=pruh-text]', 12, 1],
    ['.bodka', 12, 1],
    ['button.ikona', 12, 0],
    ['button.koniec', 0, 0],
  ];
  for (const [co, posun, tahania] of pripady) {
    const page = await pruh({ ...NIC, faza: 'pripojeny', technik: 'Eva' });
    await page.clock.runFor(500);
    const b = await page.locator(co).boundingBox();
    const x = b.x + b.width / 2, y = b.y + b.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    if (posun) await page.mouse.move(x - posun, y, { steps: 4 });
    await page.mouse.up();
    // A later move without the button pressed starts nothing.
    await page.mouse.move(x - 40, y, { steps: 4 });
    const v = await volania(page);
    assert.equal(v.filter((x) => x.typ === 'drag').length, tahania, `${co} moved by ${posun}`);
    await page.context().close();
  }
});

test('the buttons of the bar still act on a click', async () => {
  const page = await pruh({ ...NIC, faza: 'pripojeny', technik: 'Eva' });
  await page.clock.runFor(500);
  await page.getByRole('button', { name: 'Zmenšiť pruh' }).click();
  await page.getByRole('button', { name: 'Ukončiť' }).click();
  const v = (await volania(page)).filter((x) => x.typ === 'invoke' && x.nazov !== 'plocha_stav');
  assert.deepEqual(
    v.map((x) => [x.nazov, x.args]),
    [
      ['plocha_maly', { maly: true }],
      ['plocha_ukonci', {}],
    ],
  );
  assert.equal((await volania(page)).filter((x) => x.typ === 'drag').length, 0);
  await page.context().close();
});

test('a new phase is drawn only once the native side tells that the window has its size', async () => {
  const ziadost = { ...NIC, faza: 'ziadost', druh: 'suhlas', technik: 'Eva', ziadost_do: TERAZ + 30 };
  const page = await pruh(ziadost, { sirka: 480, vyska: 248 });
  await page.clock.runFor(500);
  assert.equal(await koren(page).getAttribute('class'), 'plocha ziadost');
  // The status changed: every window hears "plocha", the bar's window is
  // not laid out for it yet.
  await nastav(page, 'plocha_stav', { hodnota: { ...NIC, faza: 'pripojeny', technik: 'Eva' } });
  const pred = await pocet(page, 'plocha_stav');
  await emit(page, 'plocha');
  await page.clock.runFor(500);
  assert.equal(await koren(page).getAttribute('class'), 'plocha ziadost');
  assert.equal(await page.locator('button.koniec').count(), 0);
  // The window has the bar's size.
  await page.setViewportSize({ width: 680, height: 76 });
  await emit(page, 'pruh');
  await cakaj(async () => (await pocet(page, 'plocha_stav')) > pred);
  await cakaj(async () => (await koren(page).getAttribute('class')) === 'plocha pripojeny');
  assert.equal(await page.locator('button.koniec').count(), 1);
  await page.context().close();
});

test('busy: the request buttons wait for the answer; the status is not read again', async () => {
  const page = await pruh({ ...NIC, faza: 'ziadost', druh: 'suhlas', technik: 'Eva', ziadost_do: T0 / 1000 + 60 }, {
    sirka: 480,
    vyska: 248,
    plocha_odpoved: { caka: true },
  });
  await page.clock.runFor(500);
  const pred = await pocet(page, 'plocha_stav');
  await page.getByRole('button', { name: 'Povoliť' }).click();
  assert.equal(await page.getByRole('button', { name: 'Povoliť' }).isDisabled(), true);
  assert.equal(await page.getByRole('button', { name: 'Odmietnuť' }).isDisabled(), true);
  await page.evaluate(() => window.__falosny.odmietni('plocha_odpoved', 'nič nečaká'));
  await cakaj(async () => !(await page.getByRole('button', { name: 'Povoliť' }).isDisabled()));
  assert.deepEqual((await volania(page)).find((x) => x.nazov === 'plocha_odpoved').args, { ok: true });
  assert.equal(await pocet(page, 'plocha_stav'), pred);
  assert.equal(await page.locator('.chyba').count(), 0);
  await page.context().close();
});

test('a later fragment change keeps the bar', async () => {
  const page = await pruh({ ...NIC, faza: 'pripojeny', technik: 'Eva' });
  await page.evaluate(() => (location.hash = '#/podpora'));
  await page.clock.runFor(500);
  assert.equal(await koren(page).getAttribute('class'), 'plocha pripojeny');
  assert.equal(await pocet(page, 'stav'), 0);
  await page.context().close();
});

test('screenshots of the bar at its three window sizes, each without scrolling', async () => {
  const adr = artefakty();
  const pripady = [
    ['pruh-ziadost-480x248', 480, 248, { ...NIC, faza: 'ziadost', druh: 'suhlas', technik: 'Martin Technik', ziadost_do: TERAZ + 59.2 }],
    ['pruh-pritomnost-480x248-en', 480, 248, { ...NIC, faza: 'ziadost', druh: 'pritomnost', technik: 'Martin Technik', ziadost_do: TERAZ + 40 }],
    ['pruh-680x76', 680, 76, { ...NIC, faza: 'pripojeny', technik: 'Martin Technik', trvaly: true, udalost: 'prenos súboru', udalost_at: TERAZ - 2 }],
    ['pruh-maly-360x60', 360, 60, { ...NIC, faza: 'pripojeny', maly: true, technik: 'Martin Technik' }],
  ];
  for (const [meno, sirka, vyska, stav] of pripady) {
    const page = await pruh(NIC, { sirka, vyska, jazyk: meno.endsWith('-en') ? 'en-GB' : 'sk-SK' });
    await novyStav(page, stav);
    assert.equal(await bezPosuvania(page), true, `${meno} scrolls`);
    for (const b of await page.locator('button').all()) {
      const r = await b.boundingBox();
      assert.ok(r.x >= 0 && r.y >= 0 && r.x + r.width <= sirka && r.y + r.height <= vyska, `${meno}: a button lies outside the window: ${JSON.stringify(r)}`);
    }
    await page.screenshot({ path: path.join(adr, `${meno}.png`) });
    await page.context().close();
  }
});
