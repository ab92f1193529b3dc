import { describe, it, expect } from 'vitest';
import {
  jeSlovensky,
  jeDotykove,
  trasaZFragmentu,
  komponentZFragmentu,
  obrazovka,
  idZobraz,
  kodZobraz,
  odpocetKodu,
  vekKontroly,
  textSpojenia,
  ponukaTrvaleho,
  datumUdelenia,
  datumVydania,
  poznamkyRozdel,
  pohladAktualizacie,
  sirkaPriebehu,
  pohladPruhu,
  odpocetZiadosti,
  riadokUdalosti,
  pridajZaznam,
  inicialy,
  mozneParovat,
} from '../src/pravidla.js';

describe('language and touch', () => {
  it.each([
    ['sk', true],
    ['sk-SK', true],
    ['CS-cz', true],
    ['cs', true],
    ['SK', true],
    ['', false],
    [undefined, false],
    ['de-DE', false],
    ['en-US', false],
    ['skx', false],
    ['csb', false],
    ['ask', false],
  ])('language %s → Slovak %s', (tag, sk) => {
    expect(jeSlovensky(tag)).toBe(sk);
  });

  it.each([
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)', 0, true],
    ['Mozilla/5.0 (iPad; CPU OS 17_0)', 0, true],
    ['Mozilla/5.0 (iPod touch)', 0, true],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', 5, true],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', 1, false],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', 0, false],
    ['Mozilla/5.0 (X11; Linux x86_64)', 10, false],
  ])('%s with %d touch points → touch %s', (ua, body, dotyk) => {
    expect(jeDotykove(ua, body)).toBe(dotyk);
  });
});

describe('routes and component choice', () => {
  it.each([
    ['', '/podpora', 'podpora'],
    ['#', '/podpora', 'podpora'],
    ['#/podpora', '/podpora', 'podpora'],
    ['#/parovanie', '/parovanie', 'parovanie'],
    ['#/ukazka', '/ukazka', 'ukazka'],
    ['#/caka', '/caka', 'caka'],
    ['#/vypadlo', '/vypadlo', 'vypadlo'],
    ['#/ukoncit', '/ukoncit', 'ukoncit'],
    ['#/nastavenia', '/nastavenia', 'nastavenia'],
    ['#/cokolvek', '/cokolvek', 'nastavenia'],
  ])('fragment %j → route %s, screen %s', (f, trasa, scena) => {
    expect(trasaZFragmentu(f)).toBe(trasa);
    expect(obrazovka(trasa)).toBe(scena);
  });

  it('mounts the bar only for exactly #/plocha', () => {
    expect(komponentZFragmentu('#/plocha')).toBe('PlochaOkno');
    for (const f of ['', '#/plocha/', '#/Plocha', '#plocha', '#/podpora']) {
      expect(komponentZFragmentu(f)).toBe('App');
    }
  });
});

describe('ID, code and countdown', () => {
  it.each([
    ['123456789', '123 456 789'],
    ['12345678', '— — —'],
    ['1234567890', '— — —'],
    ['', '— — —'],
    [undefined, '— — —'],
  ])('ID %j → %s', (id, z) => expect(idZobraz(id)).toBe(z));

  it.each([
    ['123456', '123 456'],
    ['12345', '— —'],
    ['', '— —'],
  ])('code %j → %s', (kod, z) => expect(kodZobraz(kod)).toBe(z));

  const teraz = 1_800_000_000_000;
  it.each([
    [247, '4:07'],
    [3600, '60:00'],
    [59, '0:59'],
    [0, '0:00'],
    [-30, '0:00'],
  ])('%d s left → %s', (r, z) => {
    expect(odpocetKodu(teraz / 1000 + r, teraz + 400)).toBe(z);
  });
});

describe('age of the last check and the connection text', () => {
  const t = 1_800_000_000;
  it.each([
    [0, ['ešte nikdy', 'never yet']],
    [undefined, ['ešte nikdy', 'never yet']],
    [t - 59, ['pred 59 s', '59 s ago']],
    [t - 60, ['pred 1 min', '1 min ago']],
    [t - 90, ['pred 1 min', '1 min ago']],
    [t - 3600, ['pred 60 min', '60 min ago']],
    [t + 30, ['pred 0 s', '0 s ago']],
  ])('poll %s → %j', (poll, z) => expect(vekKontroly(poll, t)).toEqual(z));

  it('prefers online, then the last error, then offline', () => {
    expect(textSpojenia({ online: true, posledna_chyba: 'x' })[0]).toBe('spojené so serverom');
    expect(textSpojenia({ online: false, posledna_chyba: 'HTTP 500' })).toEqual(['HTTP 500', 'HTTP 500']);
    expect(textSpojenia({ online: false, posledna_chyba: '' })).toEqual(['bez spojenia', 'offline']);
    expect(textSpojenia(undefined)[1]).toBe('offline');
  });
});

describe('permanent-access offer', () => {
  const relacia = { technik: 'Ján', zaklad: 'obsluha', potvrdene: true, ponuka_technik: true, ponuka_firma: 'Servis s.r.o.' };
  const grantT = { id: 1, rozsah: 'technik', technik: 'Ján', firma: '' };
  const grantF = { id: 2, rozsah: 'firma', technik: 'Eva', firma: 'Servis s.r.o.' };
  it.each([
    ['no session', { relacia: null, trvale: [] }, [false, false, false]],
    ['both offered', { relacia, trvale: [] }, [true, true, true]],
    ['technician stored', { relacia, trvale: [grantT] }, [false, true, true]],
    ['both stored', { relacia, trvale: [grantT, grantF] }, [false, false, false]],
    ['another technician stored', { relacia, trvale: [{ ...grantT, technik: 'Iný' }] }, [true, true, true]],
    ['not confirmed', { relacia: { ...relacia, potvrdene: false }, trvale: [] }, [false, false, false]],
    ['unattended basis', { relacia: { ...relacia, zaklad: 'bez_obsluhy' }, trvale: [] }, [false, false, false]],
    ['company only', { relacia: { ...relacia, ponuka_technik: false }, trvale: [] }, [false, true, true]],
    ['company null', { relacia: { ...relacia, ponuka_firma: null }, trvale: [] }, [true, false, true]],
    ['nothing offered', { relacia: { ...relacia, ponuka_technik: false, ponuka_firma: '' }, trvale: [] }, [false, false, false]],
  ])('%s', (_n, zaznam, [technik, firma, zobraz]) => {
    const p = ponukaTrvaleho(zaznam);
    expect([p.technik, p.firma, p.zobraz]).toEqual([technik, firma, zobraz]);
  });
});

describe('dates', () => {
  it('reads a blank-separated time as UTC, the same moment as with T and Z', () => {
    const a = datumUdelenia('2026-03-04 23:30:00', 'en-GB');
    const b = datumUdelenia('2026-03-04T23:30:00Z', 'en-GB');
    expect(a).not.toBe('');
    expect(a).toBe(b);
    expect(a).toBe(new Date(Date.UTC(2026, 2, 4, 23, 30)).toLocaleDateString('en-GB'));
  });
  it.each(['nie je dátum', '', '2026-13-01 10:00:00', '2026-03-04'])('grant date %j cannot be read', (x) => {
    expect(datumUdelenia(x, 'sk-SK')).toBe('');
  });
  it('shows a release date with the month in words', () => {
    expect(datumVydania('2026-11-30', 'en-GB')).toBe('30 November 2026');
    expect(datumVydania('2026-11-30T12:00:00Z', 'en-GB')).toMatch(/November 2026/);
    expect(datumVydania('zajtra', 'en-GB')).toBe('');
    expect(datumVydania('', 'en-GB')).toBe('');
  });
});

describe('release notes', () => {
  it('splits lines, drops blank ones and recognises bullets', () => {
    const text = '  Nové:\r\n- rýchlejšie spojenie\n\n   \n• opravený pruh\n*  menej chýb \n-bez medzery\n*\n';
    expect(poznamkyRozdel(text)).toEqual([
      { bod: false, text: 'Nové:' },
      { bod: true, text: 'rýchlejšie spojenie' },
      { bod: true, text: 'opravený pruh' },
      { bod: true, text: 'menej chýb' },
      { bod: false, text: '-bez medzery' },
      { bod: false, text: '*' },
    ]);
    expect(poznamkyRozdel('')).toEqual([]);
  });
});

describe('update overlay view', () => {
  const z = { faza: 'nic', ukaz: false, aktualizovane_na: '', percent: 0 };
  it.each([
    ['no state', null, null],
    ['nothing', z, null],
    ['finished beats phase', { ...z, aktualizovane_na: '0.8.5' }, 'hotovo'],
    ['finished while offering', { ...z, faza: 'ponuka', ukaz: true, aktualizovane_na: '0.8.5' }, 'hotovo'],
    ['checking', { ...z, faza: 'kontrolujem' }, 'kontrolujem'],
    ['up to date', { ...z, faza: 'aktualne' }, 'aktualne'],
    ['downloading', { ...z, faza: 'stahujem' }, 'stahujem'],
    ['installing', { ...z, faza: 'instalujem' }, 'instalujem'],
    ['waiting for the session', { ...z, faza: 'caka_na_koniec' }, 'caka'],
    ['offer hidden', { ...z, faza: 'ponuka', ukaz: false }, null],
    ['offer shown', { ...z, faza: 'ponuka', ukaz: true }, 'ponuka'],
    ['error hidden', { ...z, faza: 'chyba', ukaz: false }, null],
    ['error shown', { ...z, faza: 'chyba', ukaz: true }, 'ponuka'],
  ])('%s', (_n, s, pohlad) => expect(pohladAktualizacie(s)).toBe(pohlad));

  it('fills the bar to the progress while downloading and fully while installing', () => {
    expect(sirkaPriebehu({ faza: 'stahujem', percent: 37 })).toBe(37);
    expect(sirkaPriebehu({ faza: 'instalujem', percent: 37 })).toBe(100);
    expect(sirkaPriebehu({ faza: 'stahujem', percent: 250 })).toBe(100);
  });
});

describe('session bar view', () => {
  it.each([
    [null, 'nic'],
    [{ faza: 'nic' }, 'nic'],
    [{ faza: 'ziadost', druh: 'pritomnost' }, 'pritomnost'],
    [{ faza: 'ziadost', druh: 'suhlas' }, 'suhlas'],
    [{ faza: 'ziadost', druh: '' }, 'suhlas'],
    [{ faza: 'pripojeny', maly: true }, 'maly'],
    [{ faza: 'pripojeny', maly: false }, 'plny'],
    [{ faza: 'iny' }, 'nic'],
  ])('%j → %s', (s, p) => expect(pohladPruhu(s)).toBe(p));

  it.each([
    [59.2, 60],
    [0.01, 1],
    [60, 60],
    [0, 0],
    [-5, 0],
  ])('request %d s ahead shows %d', (o, z) => {
    const t = 1_800_000_000.25;
    expect(odpocetZiadosti(t + o, t)).toBe(z);
  });

  it('shows the event line for less than 20 seconds', () => {
    const s = { udalost: 'súbor poslaný', udalost_at: 1000 };
    expect(riadokUdalosti(s, 1019.9)).toBe('súbor poslaný');
    expect(riadokUdalosti(s, 1020)).toBe('');
    expect(riadokUdalosti({ udalost: '', udalost_at: 1000 }, 1001)).toBe('');
  });
});

describe('demo and pairing', () => {
  it('keeps the six newest records, newest first', () => {
    let zoznam = [];
    for (let i = 1; i <= 7; i++) zoznam = pridajZaznam(zoznam, { n: i });
    expect(zoznam.map((z) => z.n)).toEqual([7, 6, 5, 4, 3, 2]);
  });
  it('makes initials from every word', () => {
    expect(inicialy('Jana Kováčová')).toBe('JK');
    expect(inicialy('Ľubomír  Šťastný Ml.')).toBe('ĽŠM');
  });
  it.each([
    ['123456', false, true],
    ['123 456', false, true],
    ['12345a', false, false],
    ['12345', false, false],
    ['1234567', false, false],
    ['123456', true, false],
  ])('code %j busy %s → enabled %s', (kod, busy, ok) => expect(mozneParovat(kod, busy)).toBe(ok));
});
