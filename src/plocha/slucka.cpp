#include "plocha/slucka.hpp"

#include <charconv>
#include <deque>
#include <limits>
#include <mutex>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "konfig.hpp"
#include "jadro/dennik.hpp"
#include "jadro/hodiny.hpp"
#include "jadro/prostredie.hpp"
#include "platforma/system.hpp"
#include "plocha/displeje.hpp"
#include "plocha/obraz_relacie.hpp"
#include "plocha/plocha.hpp"
#include "plocha/pripajanie.hpp"
#include "plocha/protokol.hpp"
#include "plocha/schranka.hpp"
#include "plocha/suhlas.hpp"
#include "plocha/tempo.hpp"
#include "plocha/vstup.hpp"
#include "podpora/klient.hpp"
#include "siet/adresy.hpp"

// GCC 12 reports a mismatched operator delete for frames of the loop's
// coroutines once they are inlined into each other; the frames' allocation
// and release are Asio's own pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace plocha {

namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using Cas = std::chrono::steady_clock::time_point;

Cas teraz() { return jadro::hodiny().teraz(); }

void zapis(const std::string& riadok) { jadro::dennik_zapis(riadok); }

std::string cislo_kratko(double d) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

// What the loop gives one source in a round: what was waiting when the round
// began, within this much of the program's clock (at least one piece of
// work), so that the stop, the time limit, the keep-alive and every other
// source come up again soon whatever floods in.
constexpr std::chrono::milliseconds podiel_kola{50};

// The frames read and not yet handled, the input that waits for injection
// included, take about this much memory at most; then the receiving half
// waits for room, and a technician that floods meets TCP's back-pressure.
constexpr std::size_t fronta_najviac = 1 << 20;

// What a frame costs the queue: its bytes and its keeping.
std::size_t cena(const Ramec& r) { return r.data.size() + sizeof(Ramec) + 32; }

// Once the session is stopped, what is still to go out to the technician
// gets this long in all; then the connection is dropped.
constexpr std::chrono::seconds odosielanie_po_zastaveni{1};

// Frames read by the receiving half, taken by the loop a share a round;
// `budik` wakes the loop before its tick when there is something to do.
struct Fronta {
  explicit Fronta(const asio::any_io_executor& ex) : miesto(ex, 1) {}

  // The loop has ended: the reader reads no more.
  void skonci() {
    {
      std::lock_guard g(zamok);
      skoncene = true;
    }
    miesto.try_send(boost::system::error_code{});
  }

  // The loop is done with frames of `n` bytes in all: room for the reader.
  void uvolni(std::size_t n) {
    {
      std::lock_guard g(zamok);
      bajtov -= std::min(bajtov, n);
    }
    miesto.try_send(boost::system::error_code{});
  }

  std::mutex zamok;
  std::deque<Ramec> ramce;
  std::size_t bajtov = 0;
  bool skoncene = false;
  // Shared on its own with the video and the snapshot jobs, which may end
  // after the connection: they keep the notifier, not the queue.
  std::shared_ptr<jadro::Podnet> budik = std::make_shared<jadro::Podnet>();
  // Holds a permit once the loop has made room.
  asio::experimental::concurrent_channel<void(boost::system::error_code)> miesto;
};

// The receiving half. It ends by itself, never by a cancellation: a read
// runs on the connection's own strand, and cancelling it from here could
// reach it after it has ended. Once the loop is done it drops the
// connection, which ends a read under way.
asio::awaitable<void> citatel(SoketRelacie& soket, std::shared_ptr<Fronta> fronta) {
  for (;;) {
    // The next frame is read only when there is room for it.
    for (;;) {
      {
        std::lock_guard g(fronta->zamok);
        if (fronta->skoncene) co_return;
        if (fronta->bajtov < fronta_najviac) break;
      }
      boost::system::error_code ec;
      co_await fronta->miesto.async_receive(asio::redirect_error(asio::use_awaitable, ec));
    }
    Ramec r;
    try {
      r = co_await soket.citaj();
    } catch (const std::exception& e) {
      r = {Ramec::Druh::chyba, e.what()};
    }
    const bool koniec = r.druh != Ramec::Druh::text && r.druh != Ramec::Druh::binarny;
    {
      std::lock_guard g(fronta->zamok);
      fronta->bajtov += cena(r);
      fronta->ramce.push_back(std::move(r));
    }
    fronta->budik->upozorni();
    if (koniec) co_return;
  }
}

// The connection as the loop uses it: every send and the close frame race
// the session's stop. After the stop, whatever still goes out (a frame under
// way, the end messages) gets `odosielanie_po_zastaveni` in all; then the
// connection is dropped, which ends a send under way, so a link that carries
// nothing cannot hold up the end of the session. The send itself is never
// cancelled: it ends by itself or by the drop.
class StrazenySoket : public SoketRelacie {
 public:
  StrazenySoket(SoketRelacie& soket, const Zastavenie& zastavenie) : soket_(soket), zastavenie_(zastavenie) {}

  asio::awaitable<std::optional<std::string>> posli_text(std::string text) override {
    auto odoslanie = soket_.posli_text(std::move(text));
    co_return co_await strazene(std::move(odoslanie));
  }
  asio::awaitable<std::optional<std::string>> posli_binarne(std::string data) override {
    auto odoslanie = soket_.posli_binarne(std::move(data));
    co_return co_await strazene(std::move(odoslanie));
  }
  asio::awaitable<Ramec> citaj() override { return soket_.citaj(); }
  asio::awaitable<void> zatvor() override {
    auto zatvorenie = zatvor_bez_vysledku(soket_);
    (void)co_await strazene(std::move(zatvorenie));
  }
  void zrus() override { soket_.zrus(); }

 private:
  static asio::awaitable<std::optional<std::string>> zatvor_bez_vysledku(SoketRelacie& soket) {
    co_await soket.zatvor();
    co_return std::nullopt;
  }

  // A side of the race that throws would leave it waiting for the other
  // side, which here never ends by itself: the error becomes the result.
  static asio::awaitable<std::optional<std::string>> bez_vynimky(asio::awaitable<std::optional<std::string>> a) {
    try {
      co_return co_await std::move(a);
    } catch (const std::exception& e) {
      co_return std::string(e.what());
    }
  }

  asio::awaitable<std::optional<std::string>> strazene(asio::awaitable<std::optional<std::string>> odoslanie) {
    auto operacia = bez_vynimky(std::move(odoslanie));
    auto straz = strazca();
    auto v = co_await (std::move(operacia) || std::move(straz));
    if (v.index() == 0) co_return std::get<0>(std::move(v));
    co_return std::string("spojenie zrušené");
  }

  // Drops the connection once the stop is older than the time the sends on
  // the way out get; then waits until the send has ended (it is cancelled).
  asio::awaitable<void> strazca() {
    co_await zastavenie_.cakaj();
    const Cas t = teraz();
    if (!zastavene_od_) zastavene_od_ = t;
    const Cas do_ = *zastavene_od_ + odosielanie_po_zastaveni;
    if (t < do_) co_await jadro::cakaj(do_ - t);
    soket_.zrus();
    asio::steady_timer koniec(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    co_await koniec.async_wait(asio::use_awaitable);
  }

  SoketRelacie& soket_;
  const Zastavenie& zastavenie_;
  std::optional<Cas> zastavene_od_;
};

void hlavne_okno_vyzdvihni(jadro::Aplikacia& app) {
  app.hlavne().posli([&app] {
    if (auto* o = app.shell().okno("main")) {
      o->odminimalizuj();
      o->ukaz();
      o->zameraj();
    }
  });
}

class Slucka {
 public:
  Slucka(jadro::Aplikacia& app, SoketRelacie& soket, Cas start, SpojenieRelacie& s, const Zastavenie& zastavenie,
         std::shared_ptr<Fronta> fronta)
      : app_(app),
        soket_(soket),
        start_(start),
        s_(s),
        zastavenie_(zastavenie),
        fronta_(std::move(fronta)),
        obraz_(app, soket, std::make_unique<TempoRiadene>(), [b = fronta_->budik] { b->upozorni(); }) {}

  asio::awaitable<VysledokSpojenia> bez() {
    auto v = co_await kola();
    // A stop that came while a send could not go out (the connection was
    // dropped for it) ends the session like any stop.
    if (v.vypadok && zastavenie_.zastavene()) co_return co_await zastavenim_skonci();
    co_return v;
  }

 private:
  // Every round looks at every source; the technician's frames, the input
  // waiting for injection and the video each get a bounded share of it.
  asio::awaitable<VysledokSpojenia> kola() {
    const Cas zaciatok = teraz();
    nastavenie_do_ = zaciatok + std::chrono::seconds(3);
    kontrola_vstupu_ = zaciatok;
    Cas zije = zaciatok;
    for (;;) {
      if (teraz() - start_ > std::chrono::seconds(3600)) {
        co_await posli_ticho(udalost_zostav("Relácia vypršala (60 min)"));
        co_return co_await zatvor_a_skonci("relácia vypršala (60 min)");
      }
      if (zastavenie_.zastavene()) co_return co_await zastavenim_skonci();
      if (teraz() >= zije) {
        if (co_await soket_.posli_text(sprava_zostav(zije_zostav()))) co_return vypadok("odoslanie");
        zije += std::chrono::seconds(10);
        if (zije < teraz()) zije = teraz() + std::chrono::seconds(10);
      }
      if (odpoved_ && odpoved_->pripravena()) {
        if (auto koniec = co_await odpoved_obsluz()) co_return *koniec;
      }
      if (auto koniec = co_await ramce_obsluz()) co_return *koniec;
      if (auto koniec = co_await vstupy_vloz()) co_return *koniec;
      if (auto koniec = co_await tik()) co_return *koniec;
      obraz_.pristup(pripojeny(), s_.obraz);
      if (auto chyba = co_await obraz_.kolo(podiel_kola)) co_return vypadok(*chyba);
      // A file on its way out goes a chunk a round.
      if (s_.prenosy.odosielanie) {
        if (auto koniec = co_await subor_posli()) co_return *koniec;
      }
      // The next round comes with the tick, or at once for a frame, video
      // output or a finished snapshot. With work left over (or a file on its
      // way out) it comes at once, after whatever else waits for this thread.
      if (praca_zostava()) {
        auto ex = co_await asio::this_coro::executor;
        co_await asio::post(ex, asio::use_awaitable);
      } else {
        co_await fronta_->budik->cakaj_najviac(std::chrono::milliseconds(25));
      }
    }
  }

  // Input that waits for injection, with what it costs the queue.
  struct CakajuciVstup {
    VstupPrikaz vstup;
    std::size_t cena = 0;
  };
  // A frame that waits until the input before it has been injected.
  struct OdlozenyRamec {
    Ramec ramec;
    std::optional<PrikazTechnika> prikaz;
    std::size_t cena = 0;
  };

  bool praca_zostava() {
    if (!vstupy_.empty() || odlozeny_ || obraz_.video_zostava() || s_.prenosy.odosielanie) return true;
    std::lock_guard g(fronta_->zamok);
    return !fronta_->ramce.empty();
  }

  // A message whose effect depends on the input sent before it: the display
  // the input goes to, the clipboard that input may have filled or will
  // paste, the files. It waits until that input is injected; the others
  // (consent, the picture's steering, the end) may pass it.
  static bool za_vstupom(const Ramec& r, const std::optional<PrikazTechnika>& p) {
    if (r.druh == Ramec::Druh::binarny) return true;
    if (!p) return false;
    return std::holds_alternative<prikaz::Monitor>(*p) || std::holds_alternative<prikaz::Schranka>(*p) ||
           std::holds_alternative<prikaz::SchrankaZiadost>(*p) || std::holds_alternative<prikaz::Subor>(*p) ||
           std::holds_alternative<prikaz::Vstup>(*p);
  }

  // The technician's frames in their order, those that were waiting when the
  // round began, within the round's share of time. Input that can be
  // injected goes to the input queue; a frame that must follow that input
  // waits, and the frames behind it with it.
  asio::awaitable<std::optional<VysledokSpojenia>> ramce_obsluz() {
    if (odlozeny_) {
      if (!vstupy_.empty()) co_return std::nullopt;
      auto o = std::move(*odlozeny_);
      odlozeny_.reset();
      fronta_->uvolni(o.cena);
      auto obsluha = ramec_obsluz(o.ramec, std::move(o.prikaz));
      if (auto koniec = co_await std::move(obsluha)) co_return koniec;
    }
    std::size_t na_rade = 0;
    {
      std::lock_guard g(fronta_->zamok);
      na_rade = fronta_->ramce.size();
    }
    const Cas do_ = teraz() + podiel_kola;
    for (std::size_t i = 0; i < na_rade; ++i) {
      if (i > 0 && teraz() >= do_) break;
      std::optional<Ramec> r;
      {
        std::lock_guard g(fronta_->zamok);
        if (fronta_->ramce.empty()) break;
        r = std::move(fronta_->ramce.front());
        fronta_->ramce.pop_front();
      }
      const std::size_t c = cena(*r);
      std::optional<PrikazTechnika> p;
      if (r->druh == Ramec::Druh::text && r->data != "pong") p = sprava_technika_rozober(r->data);
      auto* v = p ? std::get_if<prikaz::Vstup>(&*p) : nullptr;
      if (v && pripojeny() && s_.ovladanie) {
        vstupy_.push_back({std::move(v->vstup), c});
        continue;
      }
      if (!vstupy_.empty() && za_vstupom(*r, p)) {
        odlozeny_ = OdlozenyRamec{std::move(*r), std::move(p), c};
        break;
      }
      fronta_->uvolni(c);
      auto obsluha = ramec_obsluz(*r, std::move(p));
      if (auto koniec = co_await std::move(obsluha)) co_return koniec;
    }
    co_return std::nullopt;
  }

  // The input waiting for injection, within the round's share of time (at
  // least one command); each is checked against the admission and the
  // scope again as it comes up. Once the session is stopped, nothing more
  // reaches the desktop.
  asio::awaitable<std::optional<VysledokSpojenia>> vstupy_vloz() {
    const Cas do_ = teraz() + podiel_kola;
    for (bool prvy = true; !vstupy_.empty(); prvy = false) {
      if ((!prvy && teraz() >= do_) || zastavenie_.zastavene()) break;
      auto v = std::move(vstupy_.front());
      vstupy_.pop_front();
      fronta_->uvolni(v.cena);
      PrikazTechnika p = prikaz::Vstup{std::move(v.vstup)};
      auto vlozenie = prikaz_obsluz(std::move(p));
      if (auto koniec = co_await std::move(vlozenie)) co_return koniec;
    }
    co_return std::nullopt;
  }

  // The stop: the technician is told, the connection closed.
  asio::awaitable<VysledokSpojenia> zastavenim_skonci() {
    co_await posli_ticho(udalost_zostav("Obsluha ukončila vzdialenú podporu"));
    co_await posli_ticho(sprava_zostav(koniec_zostav()));
    co_return co_await zatvor_a_skonci("ukončené na zariadení");
  }

  static VysledokSpojenia vypadok(std::string text) { return {true, std::move(text)}; }
  static VysledokSpojenia konecne(std::string text) { return {false, std::move(text)}; }

  asio::awaitable<void> posli_ticho(std::string text) { co_await soket_.posli_text(std::move(text)); }
  asio::awaitable<void> chyba(std::string_view text) { co_await posli_ticho(sprava_zostav(chyba_zostav(text))); }

  asio::awaitable<VysledokSpojenia> zatvor_a_skonci(std::string dovod) {
    co_await soket_.zatvor();
    co_return konecne(std::move(dovod));
  }

  // An admitting decision, also while already admitted: the admission, then
  // the next picture forced and the video the technician asked for started.
  void prijmi() {
    pripojeny_nastav(app_, s_);
    obraz_.pristup(pripojeny(), s_.obraz);
    obraz_.prijaty();
  }

  void cakania_zrus() {
    s_.cakanie_servera.reset();
    s_.cakanie_pritomnosti.reset();
  }

  void opytaj(const std::string& druh) {
    odpoved_ = ziadost_posli(app_, s_.technik, druh);
    s_.ziadost_druh = druh;
  }

  asio::awaitable<std::optional<VysledokSpojenia>> odpoved_obsluz() {
    const bool ano = odpoved_->vysledok().value_or(false);
    odpoved_.reset();
    const std::string druh = s_.ziadost_druh.value_or("suhlas");
    s_.ziadost_druh.reset();
    co_await posli_ticho(sprava_zostav(potvrdenie_zostav(ano)));
    if (ano) {
      zapis(druh == "pritomnost" ? "vzdialená plocha: obsluha nechala technika pokračovať"
                                 : "vzdialená plocha: obsluha povolila prístup");
      s_.zaklad = "obsluha";
      cakania_zrus();
      prijmi();
      co_return std::nullopt;
    }
    zapis(druh == "pritomnost" ? "vzdialená plocha: obsluha ukončila reláciu bez obsluhy (alebo neodpovedala do 60 s)"
                               : "vzdialená plocha: obsluha odmietla (alebo nepotvrdila do 60 s)");
    co_return co_await zatvor_a_skonci(druh == "pritomnost" ? "obsluha ukončila reláciu"
                                                            : "obsluha odmietla vzdialený prístup");
  }

  // One frame; `p` is what its text reads as (nothing for a text that is
  // not a message, and for "pong").
  asio::awaitable<std::optional<VysledokSpojenia>> ramec_obsluz(const Ramec& r, std::optional<PrikazTechnika> p) {
    switch (r.druh) {
      case Ramec::Druh::zatvorenie:
        co_return konecne("server ukončil spojenie");
      case Ramec::Druh::koniec:
        co_return vypadok("spojenie zatvorené");
      case Ramec::Druh::chyba:
        co_return vypadok(r.data);
      case Ramec::Druh::binarny:
        // File chunks are taken while files are allowed; other binary
        // frames are dropped.
        if (!r.data.empty() && r.data[0] == 'F' && pripojeny() && s_.subory) {
          if (auto e = subor_kus_prijmi(s_.prenosy, r.data))
            co_await posli_ticho(sprava_zostav(subor_chyba_zostav(e->first, e->second)));
        }
        co_return std::nullopt;
      case Ramec::Druh::text:
        break;
    }
    if (r.data == "pong") {
      obraz_.pong();
      co_return std::nullopt;
    }
    if (!p) co_return std::nullopt;
    co_return co_await prikaz_obsluz(std::move(*p));
  }

  bool pripojeny() const { return s_.pripojeny == Pripojenie::pripojeny; }

  // Whether the session has been stopped, asked by a job on another thread
  // between its steps; the stop signal outlives the jobs the loop waits for.
  std::function<bool()> zastavenie_otazka() const {
    return [&z = zastavenie_] { return z.zastavene(); };
  }

  // The one note for input or files before admission.
  asio::awaitable<void> caka_na_suhlas() {
    if (poznamka_cakania_) co_return;
    poznamka_cakania_ = true;
    co_await chyba("čaká sa na súhlas obsluhy");
  }

  asio::awaitable<std::optional<VysledokSpojenia>> prikaz_obsluz(PrikazTechnika p) {
    obraz_.pristup(pripojeny(), s_.obraz);
    if (auto* st = std::get_if<prikaz::Stav>(&p)) {
      co_await obraz_.stav(st->divakov);
    } else if (auto* r = std::get_if<prikaz::Rezim>(&p)) {
      co_await obraz_.rezim(r->video);
    } else if (std::holds_alternative<prikaz::Klucovy>(p)) {
      obraz_.klucovy();
    } else if (auto* q = std::get_if<prikaz::Kvalita>(&p)) {
      obraz_.kvalita(q->q, q->max);
    } else if (auto* v = std::get_if<prikaz::Vstup>(&p)) {
      if (!pripojeny()) {
        co_await caka_na_suhlas();
      } else if (!s_.ovladanie) {
        if (!poznamka_rozsahu_) {
          poznamka_rozsahu_ = true;
          co_await chyba("ovládanie nie je v rozsahu súhlasu — technik len vidí obrazovku");
        }
      } else if (auto* k = std::get_if<vstup::Klaves>(&v->vstup); k && k->k == "domov" && k->mod.empty()) {
        hlavne_okno_vyzdvihni(app_);
        obraz_.po_vstupe();
      } else {
        co_await vstup_obsluz(v->vstup);
      }
    } else if (auto* f = std::get_if<prikaz::Subor>(&p)) {
      if (!pripojeny()) {
        co_await caka_na_suhlas();
      } else if (!s_.subory) {
        if (auto o = subory_odmietni(f->nazov, f->sprava)) co_await posli_ticho(std::move(*o));
      } else {
        for (auto& o : subory_obsluz(app_, s_.prenosy, f->nazov, f->sprava))
          if (co_await soket_.posli_text(std::move(o))) co_return vypadok("odoslanie");
      }
    } else if (std::holds_alternative<prikaz::Schranka>(p) || std::holds_alternative<prikaz::SchrankaZiadost>(p)) {
      if (!pripojeny() || !s_.ovladanie) {
        co_await chyba("schránka ide len po súhlase obsluhy a s ovládaním");
      } else {
        std::vector<std::string> odpovede;
        if (auto* z = std::get_if<prikaz::Schranka>(&p)) {
          auto zastavene = zastavenie_otazka();
          odpovede = co_await schranka_nastav(app_, z->s, std::move(zastavene));
        } else {
          odpovede = co_await schranka_precitaj(app_);
        }
        for (auto& o : odpovede) co_await posli_ticho(std::move(o));
      }
    } else if (auto* m = std::get_if<prikaz::Monitor>(&p)) {
      auto vysledok = monitor_zvol(m->i);
      if (auto* d = std::get_if<Displej>(&vysledok)) {
        zapis("vzdialená plocha: monitor → " + d->nazov + " (" + cislo_kratko(d->w) + "×" + cislo_kratko(d->h) + ")");
        obraz_.monitor_zmeneny();
        co_await posli_ticho(info_text());
        obraz_.ramec_ziadaj();
      } else {
        co_await chyba(std::get<std::string>(vysledok));
      }
    } else if (auto* k = std::get_if<prikaz::Koniec>(&p)) {
      co_return co_await zatvor_a_skonci(siet::riadiace_odstran(k->dovod));
    } else if (auto* n = std::get_if<prikaz::Nastavenie>(&p)) {
      co_return co_await nastavenie_obsluz(n->nastavenie);
    }
    co_return std::nullopt;
  }

  // One input command on the blocking pool; the loop waits for it. Without
  // any way to inject, only the first refusal reaches the technician.
  asio::awaitable<void> vstup_obsluz(const VstupPrikaz& prikaz) {
    VysledokVstupu v;
    try {
      auto praca = [prikaz, zastavene = zastavenie_otazka()] { return vstup_vloz(prikaz, zastavene); };
      v = co_await jadro::blokujuco(app_.prostredie(), std::move(praca));
    } catch (const std::exception& e) {
      v.chyba = e.what();
    }
    // The person at the computer has the pointer: said once a session.
    if (v.zahodeny && !s_.mys_osoby_oznamena) {
      s_.mys_osoby_oznamena = true;
      zapis("vzdialená plocha: obsluha používa myš — pohyby a kliky technika zahadzujem, kým ju nepustí");
      co_await chyba("obsluha práve používa myš — pohyby a kliky sa zahadzujú, kým ju na chvíľu nepustí");
    }
    const bool bez_pristupu = !vstup_mozny();
    if (v.chyba && !(bez_pristupu && poznamka_vstupu_)) {
      if (bez_pristupu) poznamka_vstupu_ = true;
      co_await chyba(*v.chyba);
    }
    obraz_.po_vstupe();
  }

  asio::awaitable<std::optional<VysledokSpojenia>> nastavenie_obsluz(const NastavenieRelacie& n) {
    s_.technik = n.technik;
    relacia_info_zmen(app_, [&](jadro::RelaciaInfo& i) {
      i.technik = n.technik;
      i.zaklad = n.zaklad;
      i.ponuka_technik = n.ponuka_technik;
      i.ponuka_firma = n.ponuka_firma;
      i.potvrdene = n.potvrdene || n.potvrdenie != "ano";
    });
    if (n.plati()) {
      if (n.obraz != s_.obraz || n.ovladanie != s_.ovladanie || n.subory != s_.subory) poznamka_rozsahu_ = false;
      s_.obraz = n.obraz;
      s_.ovladanie = n.ovladanie;
      s_.subory = n.subory;
      s_.zaklad = n.zaklad;
    }
    const StavSpojenia stav{pripojeny(), s_.cakanie_servera.has_value(), s_.ziadost_druh};
    const std::string technik = text_vycisti(s_.technik);

    std::optional<std::uint64_t> necinnost;
    if (n.plati() && n.potvrdenie == "ano" && !n.potvrdene && !n.pritomnost && n.rezim == "bez_obsluhy" &&
        !s_.cakanie_servera && !s_.ziadost_druh) {
      necinnost = necinnost_zisti();
      zapis("vzdialená plocha: režim bez obsluhy, miestna nečinnosť " +
            (necinnost ? std::to_string(*necinnost) + " s" : std::string("sa nedá zmerať")) + " (treba " +
            std::to_string(n.necinnost_s) + " s)");
    }
    Zhoda zhoda = Zhoda::ziadny_narok;
    if (n.trvaly) zhoda = trvaly_pristup_porovnaj(n.trvaly, app_.jadro().nastavenia_ziskaj().podpora_trvale);
    if (n.rezim == "trvaly" && !n.potvrdene)
      zapis("vzdialená plocha: trvalý prístup #" + std::to_string(n.trvaly ? n.trvaly->id : 0) + " — " +
            (zhoda == Zhoda::zhoda ? "sedí s uloženým, potvrdzujem bez dialógu" : "v zariadení nie je (zrušený?) → dialóg"));

    const auto r = suhlas_rozhodni(n, stav, necinnost, zhoda == Zhoda::zhoda);
    if (std::holds_alternative<rozhodnutie::Prijat>(r)) {
      cakania_zrus();
      if (s_.ziadost_druh) {
        odpoved_.reset();
        s_.ziadost_druh.reset();
        ziadost_zrus(app_);
      }
      if (s_.zaklad == "bez_obsluhy") {
        if (!s_.bez_obsluhy_od) s_.bez_obsluhy_od = hodiny_ms();
      } else {
        s_.bez_obsluhy_od.reset();
      }
      prijmi();
    } else if (auto* o = std::get_if<rozhodnutie::Opytat>(&r)) {
      cakania_zrus();
      pristup_odober(app_, s_);
      zapis("vzdialená plocha: " + technik + " — " +
            (o->druh == "pritomnost" ? "pri zariadení je obsluha, pýtam sa, či pokračovať" : "žiada súhlas obsluhy"));
      opytaj(o->druh);
    } else if (auto* b = std::get_if<rozhodnutie::BezObsluhy>(&r)) {
      zapis("vzdialená plocha: " + technik + " — zariadenie " + std::to_string(b->necinny_s) +
            " s nikto nepoužil, pripojenie bez obsluhy");
      s_.pripojeny = Pripojenie::nepripojeny;
      s_.cakanie_servera = teraz();
      s_.bez_obsluhy_od = hodiny_ms();
      if (co_await soket_.posli_text(sprava_zostav(potvrdenie_bez_obsluhy_zostav(b->necinny_s))))
        co_return vypadok("odoslanie");
    } else if (auto* t = std::get_if<rozhodnutie::Trvaly>(&r)) {
      s_.pripojeny = Pripojenie::nepripojeny;
      s_.cakanie_servera = teraz();
      if (co_await soket_.posli_text(sprava_zostav(potvrdenie_trvaly_zostav(t->id)))) co_return vypadok("odoslanie");
    }
    co_return std::nullopt;
  }

  // One step of the file on its way out; the download notice once its end
  // message has gone out.
  asio::awaitable<std::optional<VysledokSpojenia>> subor_posli() {
    auto k = odosielanie_krok(s_.prenosy);
    if (!k) co_return std::nullopt;
    switch (k->druh) {
      case KrokOdosielania::Druh::kus:
        if (co_await soket_.posli_binarne(std::move(k->ramec))) co_return vypadok("odoslanie súboru");
        break;
      case KrokOdosielania::Druh::koniec:
        if (!co_await soket_.posli_text(std::move(k->ramec)) && k->oznam)
          co_await posli_ticho(stiahnutie_oznam(app_, *k->oznam));
        break;
      case KrokOdosielania::Druh::chyba:
        co_await posli_ticho(std::move(k->ramec));
        break;
    }
    co_return std::nullopt;
  }

  asio::awaitable<std::optional<VysledokSpojenia>> tik() {
    const Cas t = teraz();
    // The server did not answer a proposal or a presence report in 10 s:
    // the person at the computer decides.
    const std::pair<std::optional<Cas>, const char*> cakania[] = {{s_.cakanie_servera, "suhlas"},
                                                                  {s_.cakanie_pritomnosti, "pritomnost"}};
    for (const auto& [od, druh] : cakania) {
      if (!od || t - *od <= std::chrono::seconds(10)) continue;
      cakania_zrus();
      if (!s_.ziadost_druh) {
        zapis("vzdialená plocha: server neodpovedal do 10 s — pýtam sa obsluhy");
        opytaj(druh);
      }
      break;
    }
    // Somebody uses the computer during an unattended session.
    if (pripojeny() && s_.zaklad == "bez_obsluhy" && !s_.vstup_videny && t - kontrola_vstupu_ >= std::chrono::seconds(1)) {
      kontrola_vstupu_ = t;
      if (s_.bez_obsluhy_od && miestny_vstup_zisti(*s_.bez_obsluhy_od)) {
        zapis("vzdialená plocha: miestny vstup počas relácie bez obsluhy — obraz a ovládanie zastavené");
        s_.vstup_videny = true;
        pristup_odober(app_, s_);
        s_.cakanie_pritomnosti = t;
        if (co_await soket_.posli_text(sprava_zostav(pritomnost_zostav()))) co_return vypadok("odoslanie");
      }
    }
    // A server that sends no settings gets the session after 3 s.
    if (s_.pripojeny == Pripojenie::caka_nastavenie && !s_.ziadost_druh && t > nastavenie_do_) {
      zapis("vzdialená plocha: server neposlal nastavenie — bez súhlasu obsluhy (starší server)");
      prijmi();
    }
    co_return std::nullopt;
  }

  jadro::Aplikacia& app_;
  SoketRelacie& soket_;
  Cas start_;
  SpojenieRelacie& s_;
  const Zastavenie& zastavenie_;
  std::shared_ptr<Fronta> fronta_;
  std::shared_ptr<OdpovedObsluhy> odpoved_;
  Cas nastavenie_do_{};
  Cas kontrola_vstupu_{};
  ObrazRelacie obraz_;
  std::deque<CakajuciVstup> vstupy_;
  std::optional<OdlozenyRamec> odlozeny_;
  bool poznamka_vstupu_ = false;
  bool poznamka_cakania_ = false;
  bool poznamka_rozsahu_ = false;
};

asio::awaitable<VysledokSpojenia> hlavna(Slucka& slucka, SoketRelacie& soket, Fronta& fronta) {
  VysledokSpojenia v;
  try {
    v = co_await slucka.bez();
  } catch (const std::exception& e) {
    v = {true, e.what()};
  }
  // The receiving half finishes with the loop: no further read, and the one
  // under way ends with the connection.
  fronta.skonci();
  soket.zrus();
  co_return v;
}

}  // namespace

std::string info_text() {
  InfoVstup v;
  const auto zvolena = obrazovka_zvolena();
  v.w = zvolena.w;
  v.h = zvolena.h;
  for (const auto& d : obrazovky_zisti()) v.monitory.push_back({d.i, d.id, d.w, d.h, d.hlavny, d.nazov});
  v.monitor = obrazovka_zvolena().i;
  v.model = podpora::model_zisti();
  v.os = platforma::os_nazov;
  v.verzia = konfig::verzia;
  return sprava_zostav(info_zostav(v));
}

void pripojeny_nastav(jadro::Aplikacia& app, SpojenieRelacie& s) {
  relacia_info_zmen(app, [&](jadro::RelaciaInfo& i) {
    i.potvrdene = true;
    i.zaklad = s.zaklad;
  });
  podpora_zobud(app);
  if (s.pripojeny != Pripojenie::pripojeny) {
    s.pripojeny = Pripojenie::pripojeny;
    odomknutie_relacie_nastav(app, true);
  }
  stav_pripojeny(app, s.zaklad, s.technik);
}

void pristup_odober(jadro::Aplikacia& app, SpojenieRelacie& s) {
  relacia_info_zmen(app, [](jadro::RelaciaInfo& i) { i.potvrdene = false; });
  const bool bol = s.pripojeny == Pripojenie::pripojeny;
  s.pripojeny = Pripojenie::nepripojeny;
  if (bol) odomknutie_relacie_nastav(app, false);
}

asio::awaitable<VysledokSpojenia> relacia_obsluz(jadro::Aplikacia& app, SoketRelacie& soket, Cas start,
                                                 SpojenieRelacie& s, const Zastavenie& zastavenie) {
  StrazenySoket strazeny(soket, zastavenie);
  if (co_await strazeny.posli_text(info_text())) {
    if (zastavenie.zastavene()) co_return VysledokSpojenia{false, "ukončené na zariadení"};
    co_return VysledokSpojenia{true, "odoslanie info"};
  }
  auto fronta = std::make_shared<Fronta>(co_await asio::this_coro::executor);
  Slucka slucka(app, strazeny, start, s, zastavenie, fronta);
  // Neither half throws or is cancelled: each ends by itself.
  auto citanie = citatel(soket, fronta);
  auto beh = hlavna(slucka, soket, *fronta);
  co_return co_await (std::move(citanie) && std::move(beh));
}

}  // namespace plocha
