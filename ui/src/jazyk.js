// The language of the interface, fixed when the page starts: Slovak when the
// browser's language tag begins with "sk" or "cs", English otherwise.
import { jeSlovensky, lokalita, jeDotykove } from './pravidla.js';

export const SK = jeSlovensky(typeof navigator !== 'undefined' ? navigator.language : '');
export const LOK = lokalita(SK);

/** One text of a pair (Slovak, English). */
export function t(sk, en) {
  return SK ? sk : en;
}

/** Sets the document language. */
export function nastavJazykDokumentu() {
  document.documentElement.lang = SK ? 'sk' : 'en';
}

export const DOTYK =
  typeof navigator !== 'undefined' && jeDotykove(navigator.userAgent, navigator.maxTouchPoints);

// Settings of the build (see vite.config.js).
export const EDICIA_PODPORA = true;
export const VERZIA = __TV_VERZIA__;
export const PIN_PREDVOLENY = __TV_PIN__;
export const API_PREDVOLENA = __TV_API__;
export const PORTAL = __TV_PORTAL__;
export const ZNACKA_DOCHADZKA = __TV_ZNACKA__;
