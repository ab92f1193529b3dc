#include "plocha/vstup.hpp"

#include <X11/keysym.h>

#include <array>
#include <charconv>
#include <cmath>
#include <mutex>
#include <thread>

#include "jadro/text.hpp"
#include "plocha/displeje.hpp"

namespace plocha {

const char* const vstup_nemozny_text =
    "ovládanie nejde — chýba oprávnenie Prístupnosť (Nastavenia systému → Súkromie a bezpečnosť → Prístupnosť → "
    "Tellavora)";

namespace {

constexpr const char* chyba_mysi = "udalosť myši sa nevytvorila — chýba Prístupnosť?";
constexpr const char* chyba_klavesu = "udalosť klávesu sa nevytvorila";
constexpr const char* chyba_kolieska = "udalosť kolieska sa nevytvorila";

std::mutex platforma_zamok;
std::shared_ptr<platforma::VstupSystemu> platforma_vstupu;

// What the injector knows of the pointer, for the whole process: the
// pointer is one, whichever session moves it.
std::mutex straz_zamok;
StrazMysi straz;

std::mutex pruh_zamok;
std::optional<platforma::Obdlznik> pruh_miesto;

// Thrown by a pointer event that finds the person at the computer using the
// pointer: the command ends there.
struct Ustup {};

void pauza(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The injection window is closed on every way out.
struct Okno {
  Okno() { vstup_okno_otvor(); }
  ~Okno() { vstup_okno_zatvor(); }
};

using Vysledok = std::optional<std::string>;

class Vkladac {
 public:
  explicit Vkladac(platforma::VstupSystemu& p) : p_(p) {}

  bool posun(double fx, double fy) {
    // The point first: the look at the pointer goes right before the event,
    // so that a person's move between the two is as unlikely as can be.
    const auto [x, y] = poloha_prepocitaj(fx, fy);
    mys_moja();
    return zaznamenaj(p_.pohyb(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))));
  }

  bool tlacidlo(int t, bool dole) {
    mys_moja();
    const bool ok = p_.tlacidlo(t, dole);
    if (ok) drzane_ = dole ? drzane_ | bit(t) : drzane_ & ~bit(t);
    return zaznamenaj(ok);
  }

  // The person has the pointer: the buttons this command holds go up where
  // the pointer is now (the press that went before has the pointer grabbed
  // for its window, so the release goes there too, not under the pointer).
  void pusti() {
    for (int t : {1, 2, 3}) {
      if ((drzane_ & bit(t)) == 0) continue;
      if (p_.tlacidlo(t, false)) drzane_ &= ~bit(t);
    }
    zaznamenaj(true);
  }

  Vysledok klik(double fx, double fy, int t) {
    if (!posun(fx, fy)) return chyba_mysi;
    if (!tlacidlo(t, true)) return chyba_mysi;
    pauza(40);
    if (!posun(fx, fy) || !tlacidlo(t, false)) return chyba_mysi;
    return std::nullopt;
  }

  Vysledok operator()(const vstup::Tap& t) { return klik(t.x, t.y, 1); }
  Vysledok operator()(const vstup::Dlho& t) { return klik(t.x, t.y, 3); }
  Vysledok operator()(const vstup::Pohyb& t) { return posun(t.x, t.y) ? Vysledok{} : chyba_mysi; }

  Vysledok operator()(const vstup::Koliesko& k) {
    if (!posun(k.x, k.y)) return chyba_mysi;
    mys_moja();
    if (!p_.koliesko(k.dx, k.dy)) return chyba_kolieska;
    return std::nullopt;
  }

  Vysledok operator()(const vstup::Tah& t) {
    const auto kroky = tah_kroky(t.ms);
    // The button acts where the pointer is, so the pointer goes to the start
    // first.
    if (!posun(t.x1, t.y1) || !tlacidlo(1, true)) return chyba_mysi;
    for (std::uint32_t k = 1; k <= kroky.krokov; ++k) {
      pauza(kroky.pauza_ms);
      const double f = static_cast<double>(k) / kroky.krokov;
      if (!posun(t.x1 + f * (t.x2 - t.x1), t.y1 + f * (t.y2 - t.y1))) return chyba_mysi;
    }
    if (!posun(t.x2, t.y2) || !tlacidlo(1, false)) return chyba_mysi;
    return std::nullopt;
  }

  Vysledok operator()(const vstup::Text& t) {
    for (const auto& kus : text_kusy(t.s)) {
      for (std::size_t i = 0; i < kus.size(); ++i) {
        char32_t c = kus[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < kus.size()) {
          c = 0x10000 + ((c - 0xD800) << 10) + (kus[i + 1] - 0xDC00);
          ++i;
        }
        if (!p_.znak(c)) return chyba_klavesu;
      }
      pauza(8);
    }
    return std::nullopt;
  }

  Vysledok operator()(const vstup::Enter&) { return stlac(XK_Return, {}); }

  Vysledok operator()(const vstup::Klaves& k) {
    const bool bez_mod = k.mod.empty();
    if (k.k == "oznamenia") return std::string("na Macu sa Centrum oznámení na diaľku neotvára");
    if (k.k == "prehlad" && bez_mod) return std::string("na tomto zariadení sa prehľad okien na diaľku neotvára");
    std::vector<std::uint32_t> mod;
    for (const auto& m : k.mod) {
      if (m == "ctrl") mod.push_back(XK_Control_L);
      if (m == "alt") mod.push_back(XK_Alt_L);
      if (m == "shift") mod.push_back(XK_Shift_L);
      if (m == "cmd") mod.push_back(XK_Super_L);
    }
    // A digit alone is typed as its character, whatever the layout's top row.
    if (k.k.size() == 1 && k.k[0] >= '0' && k.k[0] <= '9' && bez_mod) {
      return p_.znak(static_cast<char32_t>(k.k[0])) ? Vysledok{} : chyba_klavesu;
    }
    const auto ks = keysym(k.k, bez_mod);
    if (!ks) return "kláves " + k.k + " na Macu nepoznám";
    return stlac(*ks, mod);
  }

 private:
  // The key table: names of the technician's keys as X keysyms.
  static std::optional<std::uint32_t> keysym(const std::string& k, bool bez_mod) {
    if (k.size() == 1 && k[0] >= 'a' && k[0] <= 'z') return static_cast<std::uint32_t>(k[0]);
    if (k.size() == 1 && k[0] >= '0' && k[0] <= '9') return static_cast<std::uint32_t>(k[0]);
    static const std::pair<const char*, std::uint32_t> pomenovane[] = {
        {"medzera", XK_space}, {"enter", XK_Return}, {"zmaz", XK_BackSpace}, {"esc", XK_Escape},
        {"tab", XK_Tab},       {"del", XK_Delete},   {"home", XK_Home},      {"end", XK_End},
        {"pgup", XK_Prior},    {"pgdn", XK_Next},    {"hore", XK_Up},        {"dole", XK_Down},
        {"vlavo", XK_Left},    {"vpravo", XK_Right}};
    for (const auto& [meno, ks] : pomenovane)
      if (k == meno) return ks;
    if (k == "spat" && bez_mod) return XK_Escape;
    // "f" and one or two more characters that read as 1..12 ("f01" and "f+1" too).
    if (k.size() >= 2 && k.size() <= 3 && k[0] == 'f') {
      std::string_view cislo(k.data() + 1, k.size() - 1);
      if (cislo[0] == '+') cislo.remove_prefix(1);
      unsigned n = 0;
      const auto r = std::from_chars(cislo.data(), cislo.data() + cislo.size(), n);
      if (!cislo.empty() && r.ec == std::errc() && r.ptr == cislo.data() + cislo.size() && n >= 1 && n <= 12)
        return static_cast<std::uint32_t>(XK_F1 + (n - 1));
    }
    return std::nullopt;
  }

  // Modifiers down in order, the key down and up, modifiers up in reverse.
  Vysledok stlac(std::uint32_t ks, const std::vector<std::uint32_t>& mod) {
    std::size_t dole = 0;
    bool ok = true;
    for (; dole < mod.size() && ok; ++dole) ok = p_.klaves(mod[dole], true);
    if (!ok) --dole;
    if (ok) ok = p_.klaves(ks, true) && p_.klaves(ks, false);
    while (dole > 0) p_.klaves(mod[--dole], false);
    return ok ? Vysledok{} : chyba_klavesu;
  }

  static unsigned bit(int t) { return t >= 1 && t <= 3 ? 1u << (t - 1) : 0u; }

  // Before a pointer event: throws `Ustup` while the person at the computer
  // has the pointer. A platform that cannot tell where the pointer is lets
  // every event go.
  void mys_moja() {
    const auto stav = p_.mys();
    if (!stav) return;
    std::lock_guard g(straz_zamok);
    const auto necinnost = [] { return obrazovky_platforma()->necinnost_s(); };
    if (!mys_volna(straz, *stav, necinnost, hodiny_ms())) throw Ustup{};
  }

  // After a pointer event: the pointer as this command left it. The place
  // is read back (the system keeps the pointer on the screens, so it may
  // differ from the point asked for); the buttons are the ones this command
  // holds.
  bool zaznamenaj(bool ok) {
    if (const auto stav = p_.mys()) {
      std::lock_guard g(straz_zamok);
      mys_nasa(straz, *stav, drzane_, hodiny_ms());
    }
    return ok;
  }

  platforma::VstupSystemu& p_;
  unsigned drzane_ = 0;
};

}  // namespace

bool mys_volna(StrazMysi& z, const platforma::StavMysi& stav, const std::function<double()>& necinnost,
               std::int64_t teraz_ms) {
  if (!z.osoba) {
    // The first look takes the pointer as it is, unless a button is down.
    if (!z.nas && stav.tlacidla == 0) z.nas = stav;
    if (z.nas && stav == *z.nas) {
      z.pozorovane_ms = teraz_ms;
      return true;
    }
  }
  if (!z.osoba || stav != z.videny) {
    // The pointer changed after it was last looked at. When, the idle
    // reading tells (the last input of all, so never before that look);
    // without it, the change counts from that look, and from long ago when
    // it was never looked at.
    std::int64_t kedy = teraz_ms - mys_pokoj_ms;
    const double necinnost_s = necinnost();
    if (necinnost_platna(necinnost_s)) {
      kedy = teraz_ms - static_cast<std::int64_t>(necinnost_s * 1000.0);
    } else if (z.pozorovane_ms) {
      kedy = *z.pozorovane_ms;
    }
    if (z.pozorovane_ms) kedy = std::max(kedy, std::min(*z.pozorovane_ms, teraz_ms));
    z.zmena_ms = std::min(kedy, teraz_ms);
    z.videny = stav;
    z.osoba = true;
  }
  z.pozorovane_ms = teraz_ms;
  if (stav.tlacidla != 0 || teraz_ms - z.zmena_ms < mys_pokoj_ms) return false;
  z.osoba = false;
  z.nas = stav;
  return true;
}

void mys_nasa(StrazMysi& z, const platforma::StavMysi& stav, unsigned tlacidla, std::int64_t teraz_ms) {
  z.nas = platforma::StavMysi{stav.x, stav.y, tlacidla};
  // Buttons the injector let go while the person has the pointer are no
  // change of the person's.
  if (z.osoba) z.videny = stav;
  z.pozorovane_ms = teraz_ms;
}

void mys_zabudni() {
  std::lock_guard g(straz_zamok);
  straz = {};
}

void pruh_oblast_nastav(std::optional<platforma::Obdlznik> oblast) {
  std::lock_guard g(pruh_zamok);
  pruh_miesto = oblast;
}

std::optional<platforma::Obdlznik> pruh_oblast() {
  std::lock_guard g(pruh_zamok);
  return pruh_miesto;
}

void vstup_platforma_nastav(std::shared_ptr<platforma::VstupSystemu> p) {
  std::lock_guard g(platforma_zamok);
  platforma_vstupu = std::move(p);
}

std::shared_ptr<platforma::VstupSystemu> vstup_platforma() {
  std::lock_guard g(platforma_zamok);
  return platforma_vstupu;
}

bool vstup_mozny() {
  auto p = vstup_platforma();
  return p && p->mozne();
}

VysledokVstupu vstup_vloz(const VstupPrikaz& prikaz) {
  Okno okno;
  auto p = vstup_platforma();
  if (!p || !p->mozne()) return {std::string(vstup_nemozny_text)};
  Vkladac v(*p);
  try {
    return {std::visit(v, prikaz)};
  } catch (const Ustup&) {
    v.pusti();
    return {std::nullopt, true};
  }
}

std::vector<std::u16string> text_kusy(std::string_view text) {
  std::u16string u;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = jadro::utf8_dalsi(text, i);
    if (c >= 0x10000) {
      u.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      u.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      u.push_back(static_cast<char16_t>(c));
    }
  }
  std::vector<std::u16string> kusy;
  for (std::size_t i = 0; i < u.size();) {
    std::size_t n = std::min<std::size_t>(20, u.size() - i);
    // A high surrogate at the end of a piece goes with its partner.
    if (n == 20 && u[i + n - 1] >= 0xD800 && u[i + n - 1] <= 0xDBFF) --n;
    kusy.push_back(u.substr(i, n));
    i += n;
  }
  return kusy;
}

KrokyTahu tah_kroky(std::uint32_t ms) {
  KrokyTahu k;
  k.krokov = std::clamp<std::uint32_t>(ms / 16, 1, 120);
  k.pauza_ms = std::max<std::uint32_t>(ms / (k.krokov + 1), 4);
  return k;
}

}  // namespace plocha
