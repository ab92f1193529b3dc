/*
 * Serves the pages behind KioskStranky. vybav matches each request on path and method under one
 * mutex, so the code, the paired terminal tokens, the handed-out sign-in values and the one-shot
 * drop flag are read and changed together. Tokens come from one shared random generator, pages are
 * built by one HTML helper and redirects by another, and form fields and cookies are taken from
 * raw strings by plain splitting, without decoding.
 */
#include "stranky.hpp"

#include <random>

namespace devserver {

namespace {

// Returns 24 hex digits (96 random bits) from one generator seeded once; its own mutex keeps
// concurrent callers from sharing a generator step.
std::string nahodny_token() {
  static std::mt19937_64 g(std::random_device{}());
  static std::mutex m;
  std::lock_guard l(m);
  static constexpr char znaky[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 24; ++i) s += znaky[g() % 16];
  return s;
}

// Title and body go into the markup unchanged; hlava lands inside head, which is how the terminal
// page gets its refresh tag.
Odpoved html(int stav, const std::string& titulok, const std::string& telo, const std::string& hlava = "") {
  Odpoved o;
  o.stav = stav;
  o.typ = "text/html; charset=utf-8";
  o.telo = "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + titulok + "</title>" + hlava +
           "</head><body style=\"font-family:sans-serif;background:#fff\"><h1>" + titulok + "</h1>" + telo +
           "</body></html>";
  return o;
}

Odpoved presmeruj(const std::string& kam) {
  Odpoved o;
  o.stav = 302;
  o.typ = "text/html";
  o.hlavicky.emplace_back("Location", kam);
  return o;
}

// Returns the first matching field's value as it stands, or an empty string when it is missing.
// For "pair=123456&from_url=1" and "from_url", the first pair fails, i moves to 12, and
// "from_url=1" yields "1".
std::string pole_formulara(const std::string& telo, const std::string& meno) {
  std::size_t i = 0;
  while (i <= telo.size()) {
    const auto k = telo.find('&', i);
    const std::string par = telo.substr(i, k == std::string::npos ? std::string::npos : k - i);
    if (par.starts_with(meno + "=")) return par.substr(meno.size() + 1);
    if (k == std::string::npos) break;
    i = k + 1;
  }
  return {};
}

}  // namespace

// Returns the first pair named meno after skipping blanks and ';' before each pair, so "a=1;
// prihlasenie=xyz" yields "xyz". Only the lowercase header name is looked up.
std::optional<std::string> cookie_ziadosti(const Ziadost& z, const std::string& meno) {
  auto it = z.hlavicky.find("cookie");
  if (it == z.hlavicky.end()) return std::nullopt;
  const std::string& h = it->second;
  std::size_t i = 0;
  while (i < h.size()) {
    while (i < h.size() && (h[i] == ' ' || h[i] == ';')) ++i;
    const auto k = h.find(';', i);
    const std::string par = h.substr(i, k == std::string::npos ? std::string::npos : k - i);
    if (par.starts_with(meno + "=")) return par.substr(meno.size() + 1);
    if (k == std::string::npos) break;
    i = k + 1;
  }
  return std::nullopt;
}

// Checked in order, so a POST to any path ending in "/kiosk" is handled before the GET form; any
// other path or method falls through to nullopt.
std::optional<Odpoved> KioskStranky::vybav(const Ziadost& z) {
  // The query is cut off, so "/terminal?x=1" still matches.
  const std::string cesta = z.cesta.substr(0, z.cesta.find('?'));
  std::lock_guard g(zamok_);
  if (cesta == "/stranka" && z.metoda == "GET") {
    if (auto c = cookie_ziadosti(z, "prihlasenie")) {
      return html(200, "Kiosková stránka", "<p id=\"stav\">prihlásený: " + *c + "</p>");
    }
    // Only new sign-ins are recorded; a returning cookie is just echoed back above.
    const std::string hodnota = nahodny_token();
    prihlasenia_.push_back(hodnota);
    auto o = html(200, "Kiosková stránka", "<p id=\"stav\">nové prihlásenie: " + hodnota + "</p>");
    o.hlavicky.emplace_back("Set-Cookie", "prihlasenie=" + hodnota + "; Path=/; Max-Age=86400; HttpOnly");
    return o;
  }
  if (cesta == "/" && z.metoda == "GET") {
    return html(200, "Dochádzka", "<p>Prihláste sa, prosím.</p>");
  }
  if (cesta.ends_with("/kiosk") && z.metoda == "POST") {
    const std::string kod = pole_formulara(z.telo, "pair");
    // A kod_ of any length but six never matches; from_url must be "1", as the form's hidden field
    // sends it.
    if (kod.size() == 6 && kod == kod_ && pole_formulara(z.telo, "from_url") == "1") {
      const std::string token = nahodny_token();
      terminaly_.insert(token);
      auto o = presmeruj("/terminal");
      o.hlavicky.emplace_back("Set-Cookie", "terminal=" + token + "; Path=/; Max-Age=2592000; HttpOnly; SameSite=Lax");
      o.hlavicky.emplace_back("Set-Cookie", "_nss=1; Path=/");
      return o;
    }
    auto o = html(200, "Dochádzka", "<p>Kód je neplatný alebo vypršal. Zadajte nový kód.</p>");
    o.hlavicky.emplace_back("Set-Cookie", "_nss=1; Path=/");
    return o;
  }
  if ((cesta == "/kiosk" || cesta.starts_with("/kiosk/")) && z.metoda == "GET") {
    return html(200, "Dochádzka — kiosk",
                "<form method=\"post\" action=\"/kiosk\"><p>Zadajte kód kiosku</p>"
                "<input name=\"pair\" maxlength=\"6\"><input type=\"hidden\" name=\"from_url\" value=\"1\">"
                "<button>Spárovať</button></form>");
  }
  if (cesta == "/terminal" && z.metoda == "GET") {
    // One-shot, whatever cookie arrives; only the cookie is cleared, and the token stays in
    // terminaly_.
    if (zrusit_) {
      zrusit_ = false;
      auto o = presmeruj("/");
      o.hlavicky.emplace_back("Set-Cookie", "terminal=; Path=/; Max-Age=0");
      return o;
    }
    const auto c = cookie_ziadosti(z, "terminal");
    if (!c || !terminaly_.count(*c)) return presmeruj("/");
    // A terminal refreshes itself, as the real one does.
    return html(200, "Terminál", "<p id=\"stav\">terminál prihlásený</p>",
                "<meta http-equiv=\"refresh\" content=\"2\">");
  }
  return std::nullopt;
}

void KioskStranky::kod_nastav(std::string kod) {
  std::lock_guard g(zamok_);
  kod_ = std::move(kod);
}

std::string KioskStranky::kod() const {
  std::lock_guard g(zamok_);
  return kod_;
}

void KioskStranky::prihlasenie_zrus() {
  std::lock_guard g(zamok_);
  zrusit_ = true;
}

std::vector<std::string> KioskStranky::prihlasenia() const {
  std::lock_guard g(zamok_);
  return prihlasenia_;
}

}  // namespace devserver
