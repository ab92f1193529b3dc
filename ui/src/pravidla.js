// Pure rules of the interface: formats, ages, language, view choices. Nothing
// here touches the page or the native side, so every rule is tested alone.

/** Slovak for a language tag beginning with "sk" or "cs" as a whole word. */
export function jeSlovensky(znacka) {
  return /^(sk|cs)\b/i.test(znacka || '');
}

/** Locale used for dates and times. */
export function lokalita(sk) {
  return sk ? 'sk-SK' : 'en-GB';
}

/** A touch device: iPhone, iPad, iPod, or a "Macintosh" reporting more than one touch point. */
export function jeDotykove(userAgent, dotykoveBody) {
  const ua = userAgent || '';
  if (/iPhone|iPad|iPod/.test(ua)) return true;
  return ua.includes('Macintosh') && Number(dotykoveBody) > 1;
}

/** The route of a location fragment: without the leading "#", empty gives "/podpora". */
export function trasaZFragmentu(fragment) {
  const t = (fragment || '').replace(/^#/, '');
  return t === '' ? '/podpora' : t;
}

/** The component a page mounts: the bar only for exactly "#/plocha". */
export function komponentZFragmentu(fragment) {
  return fragment === '#/plocha' ? 'PlochaOkno' : 'App';
}

/** The screen of App for a route. */
export function obrazovka(trasa) {
  switch (trasa) {
    case '/parovanie':
    case '/podpora':
    case '/ukazka':
    case '/caka':
    case '/vypadlo':
    case '/ukoncit':
      return trasa.slice(1);
    default:
      return 'nastavenia';
  }
}

/** Support ID: nine characters as three groups of three, else "— — —". */
export function idZobraz(id) {
  const z = [...(id ?? '')];
  if (z.length !== 9) return '— — —';
  return `${z.slice(0, 3).join('')} ${z.slice(3, 6).join('')} ${z.slice(6).join('')}`;
}

/** One-time code: six characters as two groups of three, else "— —". */
export function kodZobraz(kod) {
  const z = [...(kod ?? '')];
  if (z.length !== 6) return '— —';
  return `${z.slice(0, 3).join('')} ${z.slice(3).join('')}`;
}

/** Whether the code is shown (six characters). */
export function kodPlatny(kod) {
  return [...(kod ?? '')].length === 6;
}

/** Countdown of the code: seconds left until kodPlati (Unix s), at least 0, as m:ss. */
export function odpocetKodu(kodPlati, terazMs) {
  const teraz = Math.floor(terazMs / 1000);
  const r = Math.max(0, Math.floor(Number(kodPlati) || 0) - teraz);
  const m = Math.floor(r / 60);
  const s = r % 60;
  return `${m}:${String(s).padStart(2, '0')}`;
}

/**
 * Age of the last server check as a pair [Slovak, English]: never for 0 or
 * absent, else seconds under a minute and whole minutes after.
 */
export function vekKontroly(poslednyPoll, terazS) {
  const p = Number(poslednyPoll) || 0;
  if (!p) return ['ešte nikdy', 'never yet'];
  const t = Math.max(0, Math.floor(terazS) - p);
  if (t < 60) return [`pred ${t} s`, `${t} s ago`];
  const m = Math.floor(t / 60);
  return [`pred ${m} min`, `${m} min ago`];
}

/** Connection text as a pair [Slovak, English]. */
export function textSpojenia(beh) {
  if (beh?.online) return ['spojené so serverom', 'connected to server'];
  if (beh?.posledna_chyba) return [beh.posledna_chyba, beh.posledna_chyba];
  return ['bez spojenia', 'offline'];
}

/**
 * The permanent-access offer of a grant record: which of the technician and
 * the company may be offered, and whether the offer is shown at all.
 */
export function ponukaTrvaleho(zaznam) {
  const nic = { technik: false, firma: false, zobraz: false, menoTechnika: '', menoFirmy: '' };
  const r = zaznam?.relacia;
  if (!r || r.potvrdene !== true || r.zaklad !== 'obsluha') return nic;
  const firma = typeof r.ponuka_firma === 'string' ? r.ponuka_firma : '';
  if (r.ponuka_technik !== true && firma === '') return nic;
  const trvale = Array.isArray(zaznam.trvale) ? zaznam.trvale : [];
  const technik =
    r.ponuka_technik === true &&
    !trvale.some((g) => g?.rozsah === 'technik' && g?.technik === r.technik);
  const moznaFirma = firma !== '' && !trvale.some((g) => g?.rozsah === 'firma' && g?.firma === firma);
  return {
    technik,
    firma: moznaFirma,
    zobraz: technik || moznaFirma,
    menoTechnika: r.technik ?? '',
    menoFirmy: firma,
  };
}

const DATUM_CAS =
  /^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?([Zz]|[+-]\d{2}:?\d{2})?$/;
const LEN_DATUM = /^(\d{4})-(\d{2})-(\d{2})$/;

function rozumneCisla(r, mes, d, h = 0, min = 0, s = 0) {
  return mes >= 1 && mes <= 12 && d >= 1 && d <= 31 && h <= 23 && min <= 59 && s <= 60 && r >= 1;
}

/**
 * Reads an ISO date and time ("YYYY-MM-DDTHH:MM[:SS[.fff]][Z|±HH:MM]") with an
 * explicit pattern; without a zone it is local time. Gives a Date or null.
 */
export function citajDatumCas(text) {
  const m = DATUM_CAS.exec(text ?? '');
  if (!m) return null;
  const [r, mes, d, h, min] = [m[1], m[2], m[3], m[4], m[5]].map(Number);
  const s = m[6] ? Number(m[6]) : 0;
  const ms = m[7] ? Math.floor(Number(`0.${m[7]}`) * 1000) : 0;
  if (!rozumneCisla(r, mes, d, h, min, s)) return null;
  const zona = m[8];
  let cas;
  if (!zona) {
    cas = new Date(r, mes - 1, d, h, min, s, ms).getTime();
  } else {
    cas = Date.UTC(r, mes - 1, d, h, min, s, ms);
    if (zona !== 'Z' && zona !== 'z') {
      const zn = zona[0] === '-' ? -1 : 1;
      const c = zona.slice(1).replace(':', '');
      cas -= zn * (Number(c.slice(0, 2)) * 60 + Number(c.slice(2, 4))) * 60000;
    }
  }
  const datum = new Date(cas);
  return Number.isNaN(datum.getTime()) ? null : datum;
}

/**
 * Date of a permanent grant: read unchanged when it holds "T"; otherwise the
 * first blank becomes "T" and "Z" is appended (a blank-separated time is UTC).
 * Shown as the locale's numeric date, or "" when it cannot be read.
 */
export function datumUdelenia(udelene, loc) {
  const text = typeof udelene === 'string' ? udelene : '';
  const iso = text.includes('T') ? text : `${text.replace(' ', 'T')}Z`;
  const d = citajDatumCas(iso);
  return d ? d.toLocaleDateString(loc) : '';
}

/**
 * Release date of an update: a date ("YYYY-MM-DD") or a date and time; shown as
 * day, month in words and year in the locale, or "" when it cannot be read.
 */
export function datumVydania(datum, loc) {
  const text = typeof datum === 'string' ? datum.trim() : '';
  let d = null;
  const m = LEN_DATUM.exec(text);
  if (m) {
    const [r, mes, den] = [m[1], m[2], m[3]].map(Number);
    if (rozumneCisla(r, mes, den)) d = new Date(r, mes - 1, den);
  } else {
    d = citajDatumCas(text);
  }
  if (!d) return '';
  return d.toLocaleDateString(loc, { day: 'numeric', month: 'long', year: 'numeric' });
}

/**
 * Release notes as blocks: lines split at every line break, trimmed, empty ones
 * dropped; "-", "•" or "*" followed by white space makes a bullet item.
 */
export function poznamkyRozdel(text) {
  const bloky = [];
  for (const surovy of String(text ?? '').split(/\r?\n/)) {
    const riadok = surovy.trim();
    if (!riadok) continue;
    const m = /^[-•*]\s+([\s\S]*)$/.exec(riadok);
    if (m) bloky.push({ bod: true, text: m[1] });
    else bloky.push({ bod: false, text: riadok });
  }
  return bloky;
}

const FAZY_VIDITELNE = ['stahujem', 'instalujem', 'caka_na_koniec', 'kontrolujem', 'aktualne'];

/**
 * The view of the update overlay, the first that applies: "hotovo",
 * "kontrolujem", "aktualne", "stahujem", "instalujem", "caka", "ponuka"; null
 * when nothing is shown.
 */
export function pohladAktualizacie(s) {
  if (!s) return null;
  if (s.aktualizovane_na) return 'hotovo';
  if (FAZY_VIDITELNE.includes(s.faza)) {
    if (s.faza === 'caka_na_koniec') return 'caka';
    return s.faza;
  }
  if ((s.faza === 'ponuka' || s.faza === 'chyba') && s.ukaz === true) return 'ponuka';
  return null;
}

/** Width of the progress bar in per cent: the download's progress, full while installing. */
export function sirkaPriebehu(s) {
  if (s?.faza === 'instalujem') return 100;
  return Math.min(100, Math.max(0, Number(s?.percent) || 0));
}

/** The view of the session bar: "pritomnost", "suhlas", "maly", "plny" or "nic". */
export function pohladPruhu(s) {
  if (s?.faza === 'ziadost') return s.druh === 'pritomnost' ? 'pritomnost' : 'suhlas';
  if (s?.faza === 'pripojeny') return s.maly === true ? 'maly' : 'plny';
  return 'nic';
}

/** Seconds left of a request, rounded up, at least 0. */
export function odpocetZiadosti(ziadostDo, terazS) {
  return Math.max(0, Math.ceil((Number(ziadostDo) || 0) - terazS));
}

/** The event line: shown while younger than 20 seconds. */
export function riadokUdalosti(s, terazS) {
  if (!s?.udalost) return '';
  return terazS - (Number(s.udalost_at) || 0) < 20 ? s.udalost : '';
}

/** Initials of a name: the first letter of each word. */
export function inicialy(meno) {
  return String(meno)
    .split(/\s+/)
    .filter(Boolean)
    .map((w) => [...w][0])
    .join('');
}

/** Hours and minutes in two digits each. */
export function hodinyMinuty(d) {
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
}

/** The demo's record list after one more record: newest first, at most six. */
export function pridajZaznam(zaznamy, zaznam) {
  return [zaznam, ...zaznamy].slice(0, 6);
}

/** The pair button's rule: not busy, and six digits once every other character is removed. */
export function mozneParovat(kod, zaneprazdnene) {
  return !zaneprazdnene && String(kod ?? '').replace(/[^0-9]/g, '').length === 6;
}
