/*
 * Reads cookie dates and Set-Cookie values into store cookies, and runs the attendance pairing.
 * terminal_sparuj takes the code from a code address and posts it with an HTTP client that does
 * not follow redirects. Each readable Set-Cookie of the answer goes through set_cookie_citaj,
 * which uses cookie_datum_citaj for Expires, into the store of main. Then main is sent to the
 * redirect target, to the saved post-pairing address when the store still holds a pairing cookie,
 * or else to the bare kiosk path. The unnamed helpers are ASCII-only text tests for these steps.
 */
#include "kiosk/dochadzka.hpp"

#include <chrono>
#include <vector>

#include "jadro/dennik.hpp"
#include "jadro/prostredie.hpp"
#include "kiosk/cookies.hpp"
#include "kiosk/obsah.hpp"
#include "kiosk/stranka.hpp"
#include "siet/adresy.hpp"
#include "siet/http.hpp"
#include "siet/tls.hpp"

namespace kiosk {

namespace asio = boost::asio;

namespace {

std::string male(std::string_view s) {
  std::string v(s);
  for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return v;
}

std::string_view orez_medzery(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Printable ASCII and tabs.
bool viditelne(std::string_view s) {
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    // Any control byte other than tab fails, as do DEL and every byte above 0x7e, so any UTF-8
    // text fails; terminal_sparuj drops header values that fail.
    if (b != '\t' && (b < 0x20 || b > 0x7e)) return false;
  }
  return true;
}

// True for tab, space and the punctuation ranges; digits, letters and ':' are not delimiters, so
// '07:28:00' stays one token, and control bytes or bytes above 0x7e join the token they touch.
bool oddelovac_datumu(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b == 0x09 || (b >= 0x20 && b <= 0x2f) || (b >= 0x3b && b <= 0x40) || (b >= 0x5b && b <= 0x60) ||
         (b >= 0x7b && b <= 0x7e);
}

int cislo(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// Days from 1 Jan 1970 to a civil date, with years counted from March so the leap day ends a year.
// Trace for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4·146097 + 135080
// − 719468 = 0. The era division rounds toward minus infinity for negative years.
std::int64_t dni_od_1970(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The marker words found in a page of the site, joined by "|".
std::string kluce_najdi(const std::string& telo) {
  static constexpr std::string_view slova[] = {"neplatný", "vypršal", "Just a moment", "challenge", "Zadajte", "<title>"};
  std::string kluce;
  // Markers appear in the table's order, not their order in the body, so a body holding '<title>'
  // and 'Just a moment' gives 'Just a moment|<title>'; the search is case-sensitive.
  for (const auto slovo : slova) {
    if (telo.find(slovo) == std::string::npos) continue;
    if (!kluce.empty()) kluce += '|';
    kluce += slovo;
  }
  return kluce;
}

// The form the site's "/kiosk" path takes: the code, and that it came from an address.
siet::HttpPoziadavka parovanie_poziadavka(std::string adresa, const std::string& kod) {
  return siet::HttpPoziadavka::post_formular(std::move(adresa), {{"pair", kod}, {"from_url", "1"}});
}

// A bracketed host counts as IPv6 and any non-empty run of digits and dots as IPv4; such hosts are
// never covered by a parent domain.
bool hostitel_ip(std::string_view h) {
  if (h.starts_with('[')) return true;
  for (char c : h) {
    if (c != '.' && (c < '0' || c > '9')) return false;
  }
  return !h.empty();
}

}  // namespace

// Tokens are runs between delimiters; each fills the first still-empty field it fits, tried as
// time, day, month, year, and is dropped if it fits none. Trace of 'Wed, 21 Oct 15 07:28:00 GMT':
// 'Wed' fits nothing, '21' fails the time form and becomes the day, 'Oct' the month, '15' the
// year, '07:28:00' the time, 'GMT' nothing; year 2015 gives 16729·86400 + 26880 = 1445412480.
std::optional<std::int64_t> cookie_datum_citaj(std::string_view text) {
  std::optional<int> hod, min, sek, den, mesiac, rok;
  static constexpr std::string_view mesiace[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && oddelovac_datumu(text[i])) ++i;
    std::size_t j = i;
    while (j < text.size() && !oddelovac_datumu(text[j])) ++j;
    const std::string_view t = text.substr(i, j - i);
    i = j;
    if (t.empty()) continue;
    if (!hod) {
      // hh:mm:ss, one or two digits each, anything after the seconds' digits.
      std::size_t k = 0;
      int casti[3];
      int n = 0;
      bool ok = true;
      // Each part takes one or two digits and the first two must be followed by ':'; on failure
      // the token falls through to the day, month and year tests.
      for (; n < 3 && ok; ++n) {
        std::size_t z = k;
        while (k < t.size() && k - z < 2 && t[k] >= '0' && t[k] <= '9') ++k;
        if (k == z) ok = false;
        else casti[n] = cislo(t.substr(z, k - z));
        if (ok && n < 2) {
          if (k < t.size() && t[k] == ':') ++k;
          else ok = false;
        }
      }
      if (ok && (k == t.size() || t[k] < '0' || t[k] > '9')) {
        hod = casti[0], min = casti[1], sek = casti[2];
        continue;
      }
    }
    std::size_t cif = 0;
    while (cif < t.size() && t[cif] >= '0' && t[cif] <= '9') ++cif;
    // The day is one or two leading digits not followed by a third, so trailing letters are
    // allowed: '21st' gives 21.
    if (!den && cif >= 1 && cif <= 2 && (cif == t.size() || t[cif] < '0' || t[cif] > '9')) {
      den = cislo(t.substr(0, cif));
      continue;
    }
    // Only the first three letters count, case-insensitively, so 'October' and 'OCT' both give 10.
    if (!mesiac && t.size() >= 3) {
      const std::string m = male(t.substr(0, 3));
      bool najdeny = false;
      for (int k = 0; k < 12; ++k) {
        if (m == mesiace[k]) {
          mesiac = k + 1;
          najdeny = true;
        }
      }
      if (najdeny) continue;
    }
    if (!rok && cif >= 2 && cif <= 4) {
      rok = cislo(t.substr(0, cif));
      continue;
    }
  }
  if (!hod || !den || !mesiac || !rok) return std::nullopt;
  // Years 70–99 become 1970–1999 and 0–69 become 2000–2069; a three-digit year stays as it is and
  // fails the 1601 floor below.
  if (*rok >= 70 && *rok <= 99) *rok += 1900;
  else if (*rok <= 69) *rok += 2000;
  if (*den < 1 || *den > 31 || *rok < 1601 || *hod > 23 || *min > 59 || *sek > 59) return std::nullopt;
  return dni_od_1970(*rok, static_cast<unsigned>(*mesiac), static_cast<unsigned>(*den)) * 86400 + *hod * 3600 +
         *min * 60 + *sek;
}

// The value splits at its first ';' into the pair and the attributes, and the pair at its first
// '=', so a value may hold '='. Attribute names match case-insensitively, unknown ones such as
// SameSite are ignored, and a later usable occurrence of an attribute overwrites an earlier one.
std::optional<platforma::CookieSkladu> set_cookie_citaj(std::string_view hodnota, std::string_view hostitel,
                                                        std::int64_t teraz, bool vzdy_bezpecna) {
  const auto bodkociarka = hodnota.find(';');
  const std::string_view par = hodnota.substr(0, bodkociarka);
  const auto rovna_sa = par.find('=');
  if (rovna_sa == std::string_view::npos) return std::nullopt;
  platforma::CookieSkladu c;
  c.name = std::string(orez_medzery(par.substr(0, rovna_sa)));
  if (c.name.empty()) return std::nullopt;
  c.value = std::string(orez_medzery(par.substr(rovna_sa + 1)));
  std::optional<std::string> domena, cesta;
  std::optional<std::int64_t> expires, max_age;
  bool secure_hlavicka = false;
  std::string_view zvysok = bodkociarka == std::string_view::npos ? std::string_view() : hodnota.substr(bodkociarka + 1);
  while (!zvysok.empty()) {
    const auto k = zvysok.find(';');
    const std::string_view atribut = zvysok.substr(0, k);
    zvysok = k == std::string_view::npos ? std::string_view() : zvysok.substr(k + 1);
    const auto r = atribut.find('=');
    const std::string meno = male(orez_medzery(atribut.substr(0, r)));
    const std::string_view h = r == std::string_view::npos ? std::string_view() : orez_medzery(atribut.substr(r + 1));
    if (meno == "domain") {
      std::string_view d = h;
      while (d.starts_with('.')) d.remove_prefix(1);
      if (!d.empty()) domena = std::string(d);
    } else if (meno == "path") {
      if (!h.empty()) cesta = std::string(h);
    } else if (meno == "expires") {
      if (auto t = cookie_datum_citaj(h)) expires = t;
    } else if (meno == "max-age") {
      if (h.starts_with('-') && h.size() > 1 && h.substr(1).find_first_not_of("0123456789") == std::string_view::npos) {
        max_age = 0;
      } else if (!h.empty() && h.find_first_not_of("0123456789") == std::string_view::npos) {
        std::int64_t v = 0;
        for (char ch : h) {
          // Digits accumulate with overflow checks; a number too large for int64 is held as its
          // maximum, whose addition to teraz below then overflows and leaves no expiry.
          if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, ch - '0', &v)) {
            v = std::numeric_limits<std::int64_t>::max();
            break;
          }
        }
        max_age = v;
      }
    } else if (meno == "secure") {
      secure_hlavicka = true;
    } else if (meno == "httponly") {
      c.http_only = true;
    }
  }
  const std::string host = male(hostitel);
  if (domena) {
    // The Domain attribute must cover the host the answer came from.
    const std::string d = male(*domena);
    // Example: host 'a.example.sk' is covered by 'example.sk' because the suffix is preceded by
    // '.', while 'badexample.sk' is not; an IP host is covered only by an equal Domain.
    const bool pokryva =
        host == d || (!hostitel_ip(host) && host.size() > d.size() && host.ends_with(d) && host[host.size() - d.size() - 1] == '.');
    if (!pokryva) return std::nullopt;
    c.domain = *domena;
  } else {
    c.domain = std::string(hostitel);
  }
  c.path = cesta.value_or("/");
  // Expires wins over Max-Age when both parse; a Max-Age end that overflows or falls outside the
  // accepted range leaves the cookie without expiry.
  if (expires) {
    c.expires = expires;
  } else if (max_age) {
    std::int64_t koniec = 0;
    if (!__builtin_add_overflow(teraz, *max_age, &koniec) && koniec >= -377'705'116'800 && koniec <= 253'402'300'799) {
      c.expires = koniec;
    }
  }
  c.secure = vzdy_bezpecna || secure_hlavicka;
  return c;
}

asio::awaitable<void> terminal_sparuj(jadro::Aplikacia& app, std::string adresa) {
  if (!main_existuje(app)) co_return;
  const auto parsovana = siet::Adresa::citaj(adresa);
  if (!parsovana) co_return;
  const siet::Adresa& kodova = *parsovana;
  // A code address without a host leaves this empty, so every Set-Cookie with a Domain is refused
  // and the others get an empty domain.
  const std::string hostitel = kodova.hostitel().value_or(std::string());
  jadro::dennik_zapis("párovanie dochádzky z appky: POST kódu z " + siet::riadiace_odstran(adresa));

  siet::HttpKlient::Nastavenie nastavenie;
  nastavenie.tls = siet::tls_konfig_siroky_zostav();
  if (!nastavenie.tls || !nastavenie.tls->pouzitelna()) co_return;
  nastavenie.limit = std::chrono::seconds(15);
  nastavenie.user_agent = std::string(dochadzka_user_agent);
  // Redirects are not followed so that the 3xx answer itself, with its Location and Set-Cookie
  // headers, reaches this code.
  nastavenie.presmerovania = false;
  const siet::HttpKlient klient(nastavenie);

  const siet::Adresa terminal = kodova.s_cestou_bez_dotazu("/terminal");
  const siet::Adresa hole = kodova.s_cestou_bez_dotazu("/kiosk");

  auto priamo = [&](const std::string& chyba) {
    jadro::dennik_zapis("párovanie dochádzky: sieť zlyhala (" + siet::riadiace_odstran(chyba) +
                        ") → načítam adresu priamo");
    main_naviguj(app, kodova.text());
  };

  // Trailing slashes are trimmed as in kodova_adresa_je, so both read the same code. Example:
  // '/firma/kiosk/123456/' gives prefix '/firma' and code '123456', and the form goes to
  // '/firma/kiosk'.
  std::string_view cesta = kodova.cesta();
  while (!cesta.empty() && cesta.back() == '/') cesta.remove_suffix(1);
  const auto kod = kod_kiosku_najdi(cesta);
  if (!kod || kod->second.size() != 6 || kod->second.find_first_not_of("0123456789") != std::string::npos) {
    priamo(kodova.text() + " nie je adresa s kódom kiosku");
    co_return;
  }
  const siet::Adresa post = kodova.s_cestou_bez_dotazu(kod->first + "/kiosk").bez_dotazu_a_fragmentu();

  const auto vysledok = co_await klient.posli(app.prostredie(), parovanie_poziadavka(post.text(), kod->second));
  if (!vysledok) {
    priamo(vysledok.chyba);
    co_return;
  }
  const siet::HttpOdpoved& o = *vysledok.odpoved;
  std::optional<std::string> location;
  std::vector<std::string> set_cookie;
  std::string server = "?", typ = "?";
  // Header names compare case-insensitively; only the first readable Location is kept but every
  // readable Set-Cookie is.
  for (const auto& [meno, hodnota] : o.hlavicky) {
    const std::string m = male(meno);
    if (m == "location" && !location && viditelne(hodnota)) location = hodnota;
    if (m == "set-cookie" && viditelne(hodnota)) set_cookie.push_back(hodnota);
  }
  if (auto s = o.hlavicka("server"); s && viditelne(*s)) server = *s;
  if (auto t = o.hlavicka("content-type"); t && viditelne(*t)) typ = *t;

  if (o.stav == 200) {
    const std::string telo = o.telo_precitane ? o.text() : std::string();
    const std::string kluce = kluce_najdi(telo);
    jadro::dennik_zapis("odpoveď servera: HTTP " + std::to_string(o.stav) + " " + server + " " + typ +
                        " url=" + siet::riadiace_odstran(o.adresa) + " dĺžka=" + std::to_string(telo.size()) +
                        " kľúče=[" + kluce + "]");
  }

  std::vector<std::string> vlozene;
  const std::int64_t teraz = jadro::cas_zisti();
  const bool vzdy_bezpecna = !kodova.miestna_nesifrovana_je();
  for (const auto& h : set_cookie) {
    auto c = set_cookie_citaj(h, hostitel, teraz, vzdy_bezpecna);
    if (!c) continue;
    if (cookie_vloz(app, *c)) {
      vlozene.push_back(c->name);
    } else {
      jadro::dennik_zapis("cookie " + c->name + " sa nevložila");
    }
  }
  std::string mena;
  for (std::size_t i = 0; i < vlozene.size(); ++i) mena += (i ? ", " : "") + vlozene[i];
  jadro::dennik_zapis("párovanie dochádzky: HTTP " + std::to_string(o.stav) + ", location=" +
                      (location ? *location : std::string("—")) + ", cookies vložené: [" + mena + "]");

  // Any taken cookie other than '_nss' counts as proof of pairing; together with a 3xx status the
  // pairing is treated as done.
  const bool parovacia = std::any_of(vlozene.begin(), vlozene.end(), [](const std::string& m) { return m != "_nss"; });
  if (parovacia && o.stav >= 300 && o.stav <= 399) {
    siet::Adresa ciel = terminal;
    if (location) {
      if (auto vyriesena = kodova.vyries(*location)) ciel = *vyriesena;
    }
    const std::string ulozena_text = ciel.bez_dotazu_a_fragmentu().text();
    // With this saved, a later obsah_zvol for the same code address picks it as po_sparovani
    // instead of pairing again.
    app.jadro().nastavenia_zmen([&](jadro::Nastavenia& n) { n.url_po_sparovani = ulozena_text; });
    app.jadro().beh_zmen([](jadro::Beh& b) { b.obnova_skusena = false; });
    co_await jadro::cakaj(std::chrono::milliseconds(600));
    jadro::dennik_zapis("dochádzka spárovaná z appky → " + ulozena_text);
    main_naviguj(app, ciel.text());
    co_return;
  }

  // Without such a redirect the store decides: any /terminal cookie besides '_nss' and 'PHPSESSID'
  // counts as a pairing still held.
  const auto v_sklade = co_await cookies_adresy_ziskaj(app, terminal.text());
  const bool sparovane = std::any_of(v_sklade.begin(), v_sklade.end(), [](const platforma::CookieSkladu& c) {
    return c.name != "_nss" && c.name != "PHPSESSID";
  });
  if (sparovane) {
    const std::string po = app.jadro().nastavenia_ziskaj().url_po_sparovani;
    const auto po_adresa = siet::Adresa::citaj(po);
    const std::string ciel = (po_adresa ? *po_adresa : terminal).text();
    jadro::dennik_zapis("párovanie dochádzky: kód neprešiel, ale spárovanie v cookie je → " + ciel);
    main_naviguj(app, ciel);
    co_return;
  }
  jadro::dennik_zapis("párovanie dochádzky: kód neprešiel → holé /kiosk (v administrácii zadaj nový kód)");
  main_naviguj(app, hole.text());
}

}  // namespace kiosk
