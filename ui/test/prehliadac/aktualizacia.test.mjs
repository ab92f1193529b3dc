// The update overlay (Aktualizacia) over the support screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { zostava, server, prehliadac, stranka, cakaj, volania, pocet, emit, nastav, artefakty, bezPosuvania, stavZariadenia } from './pomoc.mjs';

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

const NIC = {
  faza: 'nic',
  ukaz: false,
  aktualna: '0.8.4',
  verzia: '',
  poznamky: '',
  datum: '',
  dolezita: false,
  percent: 0,
  chyba: '',
  kanal: 'stabilny',
  aktualizovane_na: '',
  aktualizovane_poznamky: '',
  relacia: false,
};
const PONUKA = {
  ...NIC,
  faza: 'ponuka',
  ukaz: true,
  verzia: '0.9.0',
  poznamky: 'Novinky:\n- rýchlejší obraz\n-bez medzery\n\n• pruh sa dá zmenšiť',
  datum: '2026-12-01T09:00:00Z',
};

async function overlay(stav, ine = {}) {
  const page = await stranka(prehl, srv.adresa, {
    odpovede: {
      stav: { hodnota: stavZariadenia() },
      podpora_stav: { hodnota: { zapnute: true, id: '123456789', kod: '654321', kod_plati: 0, faza: 'caka', chyba: '', technik: '', signal: true } },
      podpora_trvale_stav: { hodnota: { trvale: [], autostart: false, relacia: null, os: 'linux' } },
      aktualizacia_stav: { hodnota: stav },
      ...ine,
    },
  });
  await cakaj(() => page.evaluate(() => window.__falosny.volania.some((v) => v.typ === 'listen' && v.nazov === 'aktualizacia')));
  return page;
}

async function zmen(page, stav) {
  const pred = await pocet(page, 'aktualizacia_stav');
  await nastav(page, 'aktualizacia_stav', { hodnota: stav });
  await emit(page, 'aktualizacia');
  await cakaj(async () => (await pocet(page, 'aktualizacia_stav')) > pred);
}

const pohlad = async (page) => {
  const o = page.locator('[data-test=aktualizacia]');
  return (await o.count()) ? o.getAttribute('data-pohlad') : null;
};
const nadpis = (page) => page.locator('#akt-nadpis').innerText();

test('start: reads the state, then subscribes', async () => {
  const page = await overlay(NIC);
  const v = (await volania(page)).filter((x) => x.nazov === 'aktualizacia_stav' || x.nazov === 'aktualizacia');
  assert.deepEqual(v.map((x) => `${x.typ}:${x.nazov}`), ['invoke:aktualizacia_stav', 'listen:aktualizacia']);
  assert.equal(await pohlad(page), null);
  await page.context().close();
});

test('the six views from fixtures', async () => {
  const page = await overlay(NIC);
  const pripady = [
    [{ ...NIC, aktualizovane_na: '0.8.4', aktualizovane_poznamky: '- opravy' }, 'hotovo', 'Aktualizované na 0.8.4', ['OK']],
    [{ ...PONUKA, aktualizovane_na: '0.8.4' }, 'hotovo', 'Aktualizované na 0.8.4', ['OK']],
    [{ ...NIC, faza: 'kontrolujem' }, 'kontrolujem', 'Hľadám aktualizácie…', []],
    [{ ...NIC, faza: 'aktualne', kanal: 'test' }, 'aktualne', 'Máte najnovšiu verziu', ['OK']],
    [{ ...NIC, faza: 'stahujem', verzia: '0.9.0', percent: 37 }, 'stahujem', 'Sťahujem verziu 0.9.0…', []],
    [{ ...NIC, faza: 'instalujem', verzia: '0.9.0', percent: 37 }, 'instalujem', 'Inštalujem verziu 0.9.0…', []],
    [{ ...NIC, faza: 'caka_na_koniec', verzia: '0.9.0' }, 'caka', 'Verzia 0.9.0 je pripravená', []],
    [PONUKA, 'ponuka', 'Nová verzia 0.9.0', ['Aktualizovať teraz', 'Neskôr', 'Pripomenúť zajtra']],
    [{ ...PONUKA, faza: 'chyba', chyba: 'Aktualizáciu sa nepodarilo stiahnuť alebo overiť (HTTP 404). Skúste to neskôr.' }, 'ponuka', 'Nová verzia 0.9.0', ['Aktualizovať teraz', 'Neskôr', 'Pripomenúť zajtra', 'Skontrolovať znova']],
    [{ ...PONUKA, ukaz: false }, null, null, []],
    [{ ...NIC, faza: 'chyba', ukaz: false }, null, null, []],
  ];
  for (const [stav, p, h, tlacidla] of pripady) {
    await zmen(page, stav);
    assert.equal(await pohlad(page), p, JSON.stringify(stav));
    if (!p) continue;
    assert.equal(await nadpis(page), h);
    const mena = await page.locator('.dialog-akt button').evaluateAll((b) => b.map((x) => x.innerText.trim()));
    assert.deepEqual(mena, tlacidla, p);
    assert.equal(await page.getByRole('dialog', { name: h }).count(), 1);
  }
  await page.context().close();
});

test('progress: 37 % while downloading, a full bar while installing', async () => {
  const page = await overlay({ ...NIC, faza: 'stahujem', verzia: '0.9.0', percent: 37 });
  await cakaj(async () => (await pohlad(page)) === 'stahujem');
  const sirka = () => page.locator('.priebeh-plnka').evaluate((e) => e.style.width);
  assert.equal(await sirka(), '37%');
  assert.equal(await page.getByRole('progressbar').getAttribute('aria-valuenow'), '37');
  assert.match(await page.locator('.dialog-akt p').innerText(), /^37 % · podpis balíka/);
  await zmen(page, { ...NIC, faza: 'instalujem', verzia: '0.9.0', percent: 37 });
  await cakaj(async () => (await pohlad(page)) === 'instalujem');
  assert.equal(await sirka(), '100%');
  assert.equal(await page.getByRole('progressbar').getAttribute('aria-valuenow'), '37');
  await page.context().close();
});

test('offer: notes, date, important frame, a refusal shown unchanged, every button re-reads', async () => {
  const odmietnutie = 'Počas relácie vzdialenej podpory sa neaktualizuje. Ponuka sa ukáže znova po jej skončení.';
  const page = await overlay({ ...PONUKA, dolezita: true, kanal: 'test' }, { aktualizacia_teraz: { chyba: odmietnutie }, aktualizacia_odloz: { chyba: 'x' } });
  await cakaj(async () => (await pohlad(page)) === 'ponuka');
  assert.equal(await page.locator('.dialog-akt.dolezita').count(), 1);
  assert.equal(await page.locator('.dolezita-stitok').innerText(), 'Dôležitá bezpečnostná aktualizácia');
  assert.match(await page.locator('[data-test=akt-mate]').innerText(), /^Máte Dorventis 0\.8\.4 · vydané 1\. decembra 2026 · testovací kanál$/);
  const body = await page.locator('.poznamky .bod').allInnerTexts();
  assert.deepEqual(body, ['rýchlejší obraz', 'pruh sa dá zmenšiť']);
  assert.deepEqual(await page.locator('.poznamky p').allInnerTexts(), ['Novinky:', '-bez medzery']);

  let citania = await pocet(page, 'aktualizacia_stav');
  await page.getByRole('button', { name: 'Aktualizovať teraz' }).click();
  await page.waitForSelector('[data-test=akt-chyba]');
  assert.equal(await page.locator('[data-test=akt-chyba]').innerText(), odmietnutie);
  await cakaj(async () => (await pocet(page, 'aktualizacia_stav')) === citania + 1);
  citania += 1;
  await page.getByRole('button', { name: 'Pripomenúť zajtra' }).click();
  await cakaj(async () => (await pocet(page, 'aktualizacia_stav')) === citania + 1);
  assert.equal(await page.locator('[data-test=akt-chyba]').count(), 0);
  const odloz = (await volania(page)).filter((x) => x.nazov === 'aktualizacia_odloz').map((x) => x.args);
  assert.deepEqual(odloz, [{ zajtra: true }]);

  await zmen(page, { ...PONUKA, datum: 'nie je dátum', aktualizovane_na: '0.9.0' });
  assert.equal(await page.locator('.dialog-akt.dolezita').count(), 0);
  await zmen(page, { ...PONUKA, datum: 'nie je dátum' });
  assert.equal(await page.locator('[data-test=akt-mate]').innerText(), 'Máte Dorventis 0.8.4');
  await page.context().close();
});

test('release notes holding markup are shown as text', async () => {
  const zly = '- <img src=x onerror="window.__zle=1">\n<b>tučné</b>';
  const page = await overlay({ ...PONUKA, poznamky: zly, verzia: '<i>1</i>' });
  await cakaj(async () => (await pohlad(page)) === 'ponuka');
  assert.equal(await nadpis(page), 'Nová verzia <i>1</i>');
  assert.deepEqual(await page.locator('.poznamky .bod').allInnerTexts(), ['<img src=x onerror="window.__zle=1">']);
  assert.deepEqual(await page.locator('.poznamky p').allInnerTexts(), ['<b>tučné</b>']);
  assert.equal(await page.locator('.dialog-akt img, .dialog-akt b, .dialog-akt i').count(), 0);
  assert.equal(await page.evaluate(() => window.__zle), undefined);
  await page.context().close();
});

test('screenshot of the update offer', async () => {
  const page = await overlay({ ...PONUKA, dolezita: true });
  await cakaj(async () => (await pohlad(page)) === 'ponuka');
  assert.equal(await bezPosuvania(page), true);
  await page.screenshot({ path: path.join(artefakty(), 'aktualizacia-ponuka.png') });
  await page.context().close();
});
