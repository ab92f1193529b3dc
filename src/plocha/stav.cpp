/*
 * Holds two per-application cells, each behind its own mutex. One is the status the bar and
 * windows read, changed only through zmen and read as a copy. The other is the one pending request
 * with the sending end of its answer. ziadost_posli replaces any pending request, shows it and
 * starts a 60 s timer. An answer, the timer or ziadost_zrus each take the request out under the
 * lock and answer it or drop it outside the lock. The status-changing steps all finish with
 * plocha_obnov.
 */
#include "plocha/stav.hpp"

#include <atomic>
#include <utility>

#include "konfig.hpp"
#include "jadro/dennik.hpp"
#include "jadro/hodiny.hpp"
#include "jadro/prostredie.hpp"
#include "jadro/udalosti.hpp"
#include "plocha/pruh.hpp"
#include "plocha/suhlas.hpp"

namespace plocha {

namespace {

struct StavBunka {
  std::mutex zamok;
  PlochaStav stav;
};

struct Ziadost {
  std::uint64_t id = 0;
  std::unique_ptr<OdpovedOdosielac> odosielac;
};

struct ZiadostBunka {
  std::mutex zamok;
  std::optional<Ziadost> ziadost;
  // The request shown last was answered yes; and the session it allowed
  // ends once it is admitted (the bar could no longer show End). Both hold
  // until another request is shown or the session ends.
  bool povolena = false;
  bool ukoncit_po_prijati = false;
  std::atomic<std::uint64_t> pocitadlo{0};
};

StavBunka& stav_bunka(jadro::Aplikacia& app) { return app.sluzba<StavBunka>(); }
ZiadostBunka& ziadost_bunka(jadro::Aplikacia& app) { return app.sluzba<ZiadostBunka>(); }

template <class F>
void zmen(jadro::Aplikacia& app, F&& f) {
  auto& b = stav_bunka(app);
  std::lock_guard g(b.zamok);
  f(b.stav);
}

}  // namespace

PlochaStav plocha_stav_kopia(jadro::Aplikacia& app) {
  auto& b = stav_bunka(app);
  std::lock_guard g(b.zamok);
  return b.stav;
}

// A dropped request reads as false, the same as an answered no.
std::optional<bool> OdpovedObsluhy::vysledok() {
  std::lock_guard g(zamok_);
  if (hodnota_) return hodnota_;
  if (zahodena_) return false;
  return std::nullopt;
}

bool OdpovedObsluhy::pripravena() { return vysledok().has_value(); }

OdpovedOdosielac::~OdpovedOdosielac() {
  if (odoslana_) return;
  if (auto c = ciel_.lock()) {
    std::lock_guard g(c->zamok_);
    c->zahodena_ = true;
  }
}

// Marked as sent before anything else, so the destructor never reports a drop after a call, even a
// call that found the asker gone or the request already settled.
bool OdpovedOdosielac::posli(bool ok) {
  odoslana_ = true;
  auto c = ciel_.lock();
  if (!c) return false;
  std::lock_guard g(c->zamok_);
  if (c->hodnota_ || c->zahodena_) return false;
  c->hodnota_ = ok;
  return true;
}

bool ziadost_odpovedz(jadro::Aplikacia& app, bool ok) {
  auto& b = ziadost_bunka(app);
  std::optional<Ziadost> z;
  {
    std::lock_guard g(b.zamok);
    // Taking the request out under the lock makes a second answer find nothing and return false.
    z.swap(b.ziadost);
  }
  const bool prijata = z && z->odosielac->posli(ok);
  if (prijata && ok) {
    std::lock_guard g(b.zamok);
    // Unless another request came meanwhile.
    if (!b.ziadost) b.povolena = true;
  }
  return prijata;
}

StavZiadosti ziadost_stav(jadro::Aplikacia& app) {
  auto& b = ziadost_bunka(app);
  std::lock_guard g(b.zamok);
  if (b.ziadost) return StavZiadosti::caka;
  return b.povolena ? StavZiadosti::povolena : StavZiadosti::ina;
}

void po_prijati_ukonci_oznac(jadro::Aplikacia& app) {
  auto& b = ziadost_bunka(app);
  std::lock_guard g(b.zamok);
  // Takes effect only while no request waits and the last one stood allowed; otherwise the call
  // does nothing.
  if (!b.ziadost && b.povolena) b.ukoncit_po_prijati = true;
}

bool po_prijati_ukonci_vezmi(jadro::Aplikacia& app) {
  auto& b = ziadost_bunka(app);
  std::lock_guard g(b.zamok);
  return std::exchange(b.ukoncit_po_prijati, false);
}

std::shared_ptr<OdpovedObsluhy> ziadost_posli(jadro::Aplikacia& app, const std::string& technik,
                                              const std::string& druh) {
  auto odpoved = std::make_shared<OdpovedObsluhy>();
  auto& b = ziadost_bunka(app);
  // Incremented outside the lock; the first request gets 1, and the timer below recognises its own
  // request by this number.
  const std::uint64_t id = ++b.pocitadlo;
  std::optional<Ziadost> stara;
  {
    std::lock_guard g(b.zamok);
    stara.swap(b.ziadost);
    b.ziadost = Ziadost{id, std::make_unique<OdpovedOdosielac>(odpoved)};
    // A new request clears both marks, whatever the previous one earned.
    b.povolena = false;
    b.ukoncit_po_prijati = false;
  }
  // Answered outside the lock, after the new request is already in place.
  if (stara) stara->odosielac->posli(false);
  zmen(app, [&](PlochaStav& s) {
    s.faza = "ziadost";
    s.druh = druh;
    s.technik = text_vycisti(technik);
    // The deadline in Unix seconds, 60 s on, the same span as the timer below.
    s.ziadost_do = jadro::hodiny().unix_s() + 60;
    s.udalost.clear();
  });
  plocha_obnov(app);
  // The request answers itself no after 60 s unless it was answered or
  // replaced meanwhile.
  jadro::uloha_spusti(app.prostredie(), [&app, id]() -> boost::asio::awaitable<void> {
    co_await jadro::cakaj(std::chrono::seconds(60));
    std::optional<Ziadost> z;
    {
      auto& b = ziadost_bunka(app);
      std::lock_guard g(b.zamok);
      // A newer request has a different id and is left alone.
      if (b.ziadost && b.ziadost->id == id) z.swap(b.ziadost);
    }
    if (z) z->odosielac->posli(false);
  });
  return odpoved;
}

void ziadost_zrus(jadro::Aplikacia& app) {
  std::optional<Ziadost> z;
  {
    auto& b = ziadost_bunka(app);
    std::lock_guard g(b.zamok);
    z.swap(b.ziadost);
  }
  // Dropped outside the lock: the asker sees a request gone unanswered.
}

void stav_pripojeny(jadro::Aplikacia& app, const std::string& zaklad, const std::string& technik) {
  zmen(app, [&](PlochaStav& s) {
    s.faza = "pripojeny";
    s.druh.clear();
    // Any other ground leaves both flags false.
    s.bez_obsluhy = zaklad == "bez_obsluhy";
    s.trvaly = zaklad == "trvaly";
    s.technik = text_vycisti(technik);
    s.ziadost_do = 0;
  });
  plocha_obnov(app);
}

void plocha_udalost_posli(jadro::Aplikacia& app, const std::string& text) {
  zmen(app, [&](PlochaStav& s) {
    s.udalost = text;
    s.udalost_at = jadro::hodiny().unix_s();
  });
  plocha_obnov(app);
}

void oznamenie_ukaz(jadro::Aplikacia& app, const std::string& text) {
  // The text is copied into the task because the notification is shown later, on the main thread.
  app.hlavne().posli([&app, text] { app.shell().oznamenie_ukaz(std::string(konfig::produkt) + " — vzdialená podpora", text); });
}

void stav_vynuluj(jadro::Aplikacia& app) {
  {
    // Nothing the person allowed carries over into the next session.
    auto& b = ziadost_bunka(app);
    std::lock_guard g(b.zamok);
    b.povolena = false;
    b.ukoncit_po_prijati = false;
  }
  zmen(app, [](PlochaStav& s) { s = PlochaStav{}; });
  plocha_obnov(app);
}

void plocha_obnov(jadro::Aplikacia& app) {
  jadro::plocha_oznam(app);
  pruh_obnov(app);
}

}  // namespace plocha
