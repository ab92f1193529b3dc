// The interface's only door to the native side. No other module touches
// window.__TELLAVORA__.
//
// The native shell injects this object into top frames of the application's
// own origin (never into a page loaded from the network):
//
//   window.__TELLAVORA__ = {
//     windowLabel: "main" | "nastavenia" | "plocha",
//     invoke(name, args) -> Promise
//         runs one of the program's named commands with one object of named
//         arguments; resolves with the answer's JSON value, rejects with the
//         refusal sentence itself (a string).
//     listen(event, callback) -> Promise<unlisten function>
//         subscribes to one of the events "stav", "podpora", "plocha",
//         "pruh" (the session bar's window has the size of its layout),
//         "aktualizacia"; the callback gets an event object whose payload is
//         never read.
//     startDragging() -> Promise | undefined
//         starts moving the window with the pointer (granted to "plocha" only).
//     close() -> Promise | undefined
//         closes the calling window (granted to "nastavenia" only).
//   }
//
// Every rejection reaches the components as the plain sentence (a string), so
// a screen can show it unchanged.

const NEDOSTUPNE = 'Rozhranie programu nie je dostupné';

function shim() {
  return typeof window !== 'undefined' ? window.__TELLAVORA__ : undefined;
}

/** The sentence of a rejection: a string stays as it is, an Error gives its message. */
export function veta(e) {
  if (typeof e === 'string') return e;
  if (e && typeof e.message === 'string') return e.message;
  if (e === undefined || e === null) return '';
  try {
    return String(e);
  } catch {
    return '';
  }
}

/** Calls a named command; resolves with its answer, rejects with its sentence (a string). */
export async function prikaz(nazov, args = {}) {
  const s = shim();
  if (!s || typeof s.invoke !== 'function') throw NEDOSTUPNE;
  try {
    return await s.invoke(nazov, args);
  } catch (e) {
    throw veta(e);
  }
}

/** Like prikaz, with the failure swallowed (undefined then). */
export async function prikazTicho(nazov, args = {}) {
  try {
    return await prikaz(nazov, args);
  } catch {
    return undefined;
  }
}

/**
 * Subscribes to an event; the callback is called without the event's payload.
 * Resolves with a function that releases the subscription (a no-op when the
 * shell is missing or refused).
 */
export async function pocuvaj(udalost, spatneVolanie) {
  const s = shim();
  if (!s || typeof s.listen !== 'function') return () => {};
  try {
    const zrus = await s.listen(udalost, () => spatneVolanie());
    return typeof zrus === 'function' ? zrus : () => {};
  } catch {
    return () => {};
  }
}

/** Starts the window drag of the session bar; a refusal changes nothing. */
export function tahajOkno() {
  const s = shim();
  if (!s || typeof s.startDragging !== 'function') return;
  try {
    const p = s.startDragging();
    if (p && typeof p.catch === 'function') p.catch(() => {});
  } catch {
    // the window simply stays where it is
  }
}

/** Closes the settings window; a refusal changes nothing. */
export function zavriOkno() {
  const s = shim();
  if (!s || typeof s.close !== 'function') return;
  try {
    const p = s.close();
    if (p && typeof p.catch === 'function') p.catch(() => {});
  } catch {
    // nothing the user could do about it
  }
}
