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
std::optional<OblastPruhu> pruh_miesto;

// Thrown by an event that finds the person at the computer using the
// pointer, or a pointer event aimed at the session bar: the command ends
// there, and the technician is told that input was dropped.
struct Ustup {};
// Thrown by an event once the session has stopped: the command ends there.
struct Zastavene {};

void pauza(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The injection window is closed on every way out.
struct Okno {
  Okno() { vstup_okno_otvor(); }
  ~Okno() { vstup_okno_zatvor(); }
};

bool v_oblasti(const std::optional<OblastPruhu>& o, int x, int y) {
  if (!o) return false;
  const auto& r = o->miesto;
  return x >= r.x && x < r.x + r.sirka && y >= r.y && y < r.y + r.vyska;
}

double necinnost_s() { return obrazovky_platforma()->necinnost_s(); }

using Vysledok = std::optional<std::string>;

class Vkladac {
 public:
  Vkladac(platforma::VstupSystemu& p, const std::function<bool()>& zastavene) : p_(p), zastavene_(zastavene) {}

  // The move goes to the point asked for; it acts where the system leaves
  // the pointer (on the screen), which is the point checked against the bar.
  bool posun(double fx, double fy) {
    const auto [x, y] = poloha_prepocitaj(fx, fy);
    const int cx = static_cast<int>(std::lround(x)), cy = static_cast<int>(std::lround(y));
    const auto [ox, oy] = p_.ciel_pohybu(cx, cy);
    return udalost_mysi(std::pair{ox, oy}, [&] { return p_.pohyb(cx, cy); }, platforma::StavMysi{ox, oy, drzane_});
  }

  bool tlacidlo(int t, bool dole) {
    const unsigned po = dole ? drzane_ | bit(t) : drzane_ & ~bit(t);
    return udalost_mysi(std::nullopt, [&] {
      const bool ok = p_.tlacidlo(t, dole);
      if (ok) drzane_ = po;
      return ok;
    });
  }

  // The person has the pointer, or the session has stopped: the buttons
  // this command holds go up where the pointer is now (the press that went
  // before has the pointer grabbed for its window, so the release goes
  // there too, not under the pointer).
  void pusti() {
    for (int t : {1, 2, 3}) {
      if ((drzane_ & bit(t)) == 0) continue;
      if (p_.tlacidlo(t, false)) drzane_ &= ~bit(t);
    }
    if (const auto stav = p_.mys()) {
      // The buttons it let go are no change of the person's. Anything else
      // is not the injector's doing (a pointer the person moved onto the bar
      // meanwhile above all): the rules of the person's pointer judge it.
      const auto pruh = pruh_oblast();
      std::lock_guard g(straz_zamok);
      if (straz.osoba) {
        straz.videny = *stav;
        return;
      }
      if (straz.nas) straz.nas->tlacidla = drzane_;
      mys_volna(straz, *stav, pruh, necinnost_s, hodiny_ms());
    }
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
    return udalost_mysi(std::nullopt, [&] { return p_.koliesko(k.dx, k.dy); }) ? Vysledok{} : chyba_kolieska;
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
      klavesnica_smie();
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
      klavesnica_smie();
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
  // Each press waits for the person and the stop; what is down goes up in
  // every case.
  Vysledok stlac(std::uint32_t ks, const std::vector<std::uint32_t>& mod) {
    std::size_t dole = 0;
    bool ok = true;
    try {
      for (; dole < mod.size() && ok; ++dole) {
        klavesnica_smie();
        ok = p_.klaves(mod[dole], true);
      }
      if (!ok) --dole;
      if (ok) {
        klavesnica_smie();
        ok = p_.klaves(ks, true) && p_.klaves(ks, false);
      }
    } catch (...) {
      while (dole > 0) p_.klaves(mod[--dole], false);
      throw;
    }
    while (dole > 0) p_.klaves(mod[--dole], false);
    return ok ? Vysledok{} : chyba_klavesu;
  }

  static unsigned bit(int t) { return t >= 1 && t <= 3 ? 1u << (t - 1) : 0u; }

  void zastavenie_over() {
    if (zastavene_ && zastavene_()) throw Zastavene{};
  }

  // Whether the person at the computer has the pointer, judged from a look
  // at it (outside the exclusive section: the idle reading asks the display
  // on another connection). Throws `Ustup` while the person has it.
  void osoba_over(const platforma::StavMysi& stav) {
    const auto pruh = pruh_oblast();
    std::lock_guard g(straz_zamok);
    if (!mys_volna(straz, stav, pruh, necinnost_s, hodiny_ms())) throw Ustup{};
  }

  // Before a key or a piece of text: the stop, and the person's pointer.
  // A platform that cannot tell where the pointer is lets every key go.
  void klavesnica_smie() {
    zastavenie_over();
    if (const auto stav = p_.mys()) osoba_over(*stav);
  }

  // One pointer event. The look at the pointer, the event and the look at
  // where it left the pointer come in one exclusive section, so that no
  // other input comes between them: a person's move is seen either before
  // the event (which then does not go) or after it, never overwritten by
  // it. The event acts at `bod` (none: where the pointer is); nothing of the
  // technician's acts on the session bar. It should leave the pointer as
  // `ocakavany` (none: where it was, with the buttons the command holds
  // after it). A platform that cannot tell where the pointer is lets every
  // event go.
  bool udalost_mysi(std::optional<std::pair<int, int>> bod, const std::function<bool()>& posli,
                    std::optional<platforma::StavMysi> ocakavany = std::nullopt) {
    for (int pokus = 0;; ++pokus) {
      zastavenie_over();
      Vyhradne vyhradne(p_);
      const auto stav = p_.mys();
      const auto pruh = pruh_oblast();
      if (bod && v_oblasti(pruh, bod->first, bod->second)) throw Ustup{};
      if (!stav) {
        vyhradne.skonci();
        return posli();
      }
      bool nasa = false;
      {
        std::lock_guard g(straz_zamok);
        nasa = !straz.osoba && straz.nas && *stav == *straz.nas;
      }
      if (!nasa) {
        // Changed since the injector's last look: the rules of the person's
        // pointer decide (before anything else: a pointer the person moved
        // onto the bar is the person's), and if it may go, the look is
        // taken again.
        vyhradne.skonci();
        osoba_over(*stav);
        if (pokus >= 2) throw Ustup{};
        continue;
      }
      // Where the injector left the pointer, the bar may have come to lie
      // under it: an event that acts there does not go.
      if (!bod && v_oblasti(pruh, stav->x, stav->y)) throw Ustup{};
      const bool ok = posli();
      const auto po = p_.mys();
      vyhradne.skonci();
      if (!ok || !po) return ok;
      const auto ciel = ocakavany.value_or(platforma::StavMysi{stav->x, stav->y, drzane_});
      std::lock_guard g(straz_zamok);
      if (!mys_nasa(straz, *po, ciel, hodiny_ms())) throw Ustup{};
      return ok;
    }
  }

  // The exclusive section of the platform, ended on every way out.
  class Vyhradne {
   public:
    explicit Vyhradne(platforma::VstupSystemu& p) : p_(p) { p_.vyhradne(true); }
    ~Vyhradne() { skonci(); }
    void skonci() {
      if (zapnute_) p_.vyhradne(false);
      zapnute_ = false;
    }

   private:
    platforma::VstupSystemu& p_;
    bool zapnute_ = true;
  };

  platforma::VstupSystemu& p_;
  const std::function<bool()>& zastavene_;
  unsigned drzane_ = 0;
};

}  // namespace

bool mys_volna(StrazMysi& z, const platforma::StavMysi& stav, const std::optional<OblastPruhu>& pruh,
               const std::function<double()>& necinnost, std::int64_t teraz_ms) {
  const bool na_pruhu = v_oblasti(pruh, stav.x, stav.y);
  if (!z.osoba) {
    // The first look takes the pointer as it is, unless a button is down, or
    // it rests on the bar and somebody has acted since the bar took its
    // place (a pointer the bar came to lie under is not the person's).
    if (!z.nas && stav.tlacidla == 0) {
      bool osoby = false;
      if (na_pruhu) {
        const double n = necinnost();
        osoby = necinnost_platna(n) && teraz_ms - static_cast<std::int64_t>(n * 1000.0) >= pruh->od_ms;
      }
      if (!osoby) z.nas = stav;
    }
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
  // Over the bar the pointer stays the person's: the rest counts from when
  // it was last seen there.
  if (na_pruhu) z.zmena_ms = teraz_ms;
  if (stav.tlacidla != 0 || teraz_ms - z.zmena_ms < mys_pokoj_ms) return false;
  z.osoba = false;
  z.nas = stav;
  return true;
}

bool mys_nasa(StrazMysi& z, const platforma::StavMysi& stav, const platforma::StavMysi& ocakavany,
              std::int64_t teraz_ms) {
  z.pozorovane_ms = teraz_ms;
  if (stav == ocakavany) {
    z.nas = stav;
    return true;
  }
  z.osoba = true;
  z.videny = stav;
  z.zmena_ms = teraz_ms;
  return false;
}

void mys_zabudni() {
  std::lock_guard g(straz_zamok);
  straz = {};
}

void pruh_oblast_nastav(std::optional<platforma::Obdlznik> oblast) {
  std::lock_guard g(pruh_zamok);
  if (!oblast) {
    pruh_miesto.reset();
  } else if (!pruh_miesto || pruh_miesto->miesto != *oblast) {
    pruh_miesto = OblastPruhu{*oblast, hodiny_ms()};
  }
}

std::optional<OblastPruhu> pruh_oblast() {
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

VysledokVstupu vstup_vloz(const VstupPrikaz& prikaz, const std::function<bool()>& zastavene) {
  Okno okno;
  auto p = vstup_platforma();
  if (!p || !p->mozne()) return {std::string(vstup_nemozny_text)};
  Vkladac v(*p, zastavene);
  try {
    return {std::visit(v, prikaz)};
  } catch (const Ustup&) {
    v.pusti();
    return {std::nullopt, true};
  } catch (const Zastavene&) {
    v.pusti();
    return {};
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
